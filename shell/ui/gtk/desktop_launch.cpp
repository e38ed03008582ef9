#include "shell/ui/desktop_launch.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <wx/bookctrl.h>
#include <wx/toplevel.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/path.h"
#include "shell/desktop_entry.h"

namespace quillpost {
namespace {

// A mail link has no "://", so its prefix is tested apart; rfind from position 0 can match only at
// the start.
bool IsAddress(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

std::string FolderOf(const std::string& path) { return DirectoryPart(path).value_or("."); }

// A failure of GLib, as the shell would have numbered it.
int ShellResultOf(const GError* error) {
    // A failure that left no error behind still needs a failing code.
    if (!error) return kShellOutOfResources;
    // Error codes are numbered separately in each domain, so a code means something only once its
    // domain is known.
    if (error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
            case G_SPAWN_ERROR_NOENT: return kShellFileNotFound;
            case G_SPAWN_ERROR_ACCES:
            case G_SPAWN_ERROR_PERM: return kShellAccessDenied;
            case G_SPAWN_ERROR_NOMEM: return kShellOutOfMemory;
            case G_SPAWN_ERROR_NOEXEC:
            case G_SPAWN_ERROR_LIBBAD:
            case G_SPAWN_ERROR_ISDIR: return kShellBadProgram;
            case G_SPAWN_ERROR_NFILE:
            case G_SPAWN_ERROR_MFILE: return kShellOutOfResources;
            default: return kShellAssociationIncomplete;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_NOT_FOUND: return kShellFileNotFound;
            case G_IO_ERROR_PERMISSION_DENIED: return kShellAccessDenied;
            case G_IO_ERROR_BUSY: return kShellSharingViolation;
            case G_IO_ERROR_TIMED_OUT: return kShellDdeTimeout;
            case G_IO_ERROR_NOT_SUPPORTED: return kShellNoAssociation;
            default: break;
        }
    }
    return kShellAssociationIncomplete;
}

// Runs a program without a shell, its arguments passed as they are.
int SpawnDetached(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    const gboolean started =
        g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    const int result = started ? kShellStarted : ShellResultOf(error);
    if (error) g_error_free(error);
    return result;
}

// The desktop file id of the default program for web pages, as xdg-mime tells it.
std::string DefaultHtmlHandler() {
    const char* argv[] = {"xdg-mime", "query", "default", "text/html", nullptr};
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::string id;
    if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out,
                     nullptr, &status, &error) &&
        g_spawn_check_wait_status(status, nullptr) && out) {
        id = out;
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    }
    g_free(out);
    if (error) g_error_free(error);
    return id;
}

// When the desktop cannot open the target itself, the program for web pages
// is asked to open it: its Exec line up to the placeholder, then the target.
// Without such a program the direct attempt's result stands.
int OpenWithHtmlHandler(const std::string& target, int directResult) {
    const auto entry = FindDesktopEntry(DefaultHtmlHandler(), XdgDataFolders());
    if (!entry) return directResult;
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(entry->c_str(), &text, &length, nullptr)) return directResult;
    const auto exec = DesktopEntryExec(std::string_view(text, length));
    g_free(text);
    if (!exec) return directResult;
    const auto arguments = LaunchArgumentsFromExec(*exec, target);
    if (arguments.empty()) return kShellAssociationIncomplete;
    return SpawnDetached(arguments);
}

// The desktop's default program for the address or file, as GIO finds it
// (what wxLaunchDefaultBrowser asks too, but with the reason of a failure).
int OpenDirectly(const std::string& target) {
    std::string uri;
    if (IsAddress(target)) {
        uri = target;
    } else {
        // Checked before GIO is asked, to tell two failures apart: for "/a/b.txt" a missing "/a"
        // gives path not found, and an existing "/a" without the file gives file not found.
        if (!FileExists(target)) {
            const auto folder = DirectoryPart(target);
            return folder && !IsDirectory(*folder) ? kShellPathNotFound : kShellFileNotFound;
        }
        gchar* fileUri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
        // Null for a relative path, which cannot be written as a file address, so such a target
        // ends here as not found.
        if (!fileUri) return kShellFileNotFound;
        uri = fileUri;
        g_free(fileUri);
    }
    GError* error = nullptr;
    const int result =
        g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) ? kShellStarted : ShellResultOf(error);
    if (error) g_error_free(error);
    return result;
}

// The second program is tried only after a failure, so a target is not opened twice. The first
// result goes along as the answer for when there is no second program.
int Open(const std::string& target) {
    const int direct = OpenDirectly(target);
    return ShellStarted(direct) ? direct : OpenWithHtmlHandler(target, direct);
}

// What the callback needs after ShowInFileManager has returned; it lives on the heap until then.
struct ShowItemsCall {
    std::string folder;
};

void OnShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership that ShowInFileManager released, so the data is freed on both ways
    // out.
    std::unique_ptr<ShowItemsCall> call(static_cast<ShowItemsCall*>(data));
    GError* error = nullptr;
    // Either a reply comes back or the error is set, never both, so each branch releases just the
    // one it has.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    g_error_free(error);
    // No file manager answers on the bus: open the folder instead.
    Open(call->folder);
}

}  // namespace

// GIO's launch call has no parameter for a show mode, so the mode is ignored.
int OpenOnDesktop(const std::string& target, ShowMode) { return Open(target); }

void ShowInFileManager(const std::string& path) {
    auto call = std::make_unique<ShowItemsCall>(ShowItemsCall{FolderOf(path)});
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!bus || !uri) {
        if (bus) g_object_unref(bus);
        g_free(uri);
        Open(call->folder);
        return;
    }
    const gchar* uris[] = {uri, nullptr};
    // Asynchronous, so that a file manager that starts slowly never freezes the window.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, OnShowItemsDone, call.release());
    g_free(uri);
    g_object_unref(bus);
}

// GTK reads this setting when the window is mapped, so it must be set before the window is shown.
// A window not yet created has no handle and is left alone.
void SetTakesFocusWhenShown(wxTopLevelWindow& window, bool take) {
    if (auto* widget = static_cast<GtkWidget*>(window.GetHandle())) {
        gtk_window_set_focus_on_map(GTK_WINDOW(widget), take);
    }
}

wxRect PlacedFrame(const wxTopLevelWindow& window) {
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    // A window that is not on the screen yet has no frame to ask for, so the toolkit's own idea of
    // its place is used.
    if (!gdk || !gtk_widget_get_mapped(widget)) return window.GetScreenRect();
    GdkRectangle frame{};
    // The extents include the title bar and borders that the window manager draws.
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x, frame.y, frame.width, frame.height};
}

bool CanPlaceWindows() {
#ifdef GDK_WINDOWING_WAYLAND
    if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
    return true;
}

int TabsWidth(wxBookCtrlBase& book) {
    // A scrollable notebook asks for the room of one tab and its arrows; its
    // natural width is that of every tab in a row.
    auto* widget = static_cast<GtkWidget*>(book.GetHandle());
    if (!widget) return 0;
    gint natural = 0;
    gtk_widget_get_preferred_width(widget, nullptr, &natural);
    return natural;
}

}  // namespace quillpost
