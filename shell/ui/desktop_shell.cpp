#include "shell/ui/desktop_shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/treectrl.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/html/helpctrl.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>

#include "platform/program_settings.h"
#include "shell/desktop_entry.h"
#include "platform/path.h"

namespace quillpost {
namespace {

bool IsAddress(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

std::string FolderOf(const std::string& path) { return DirectoryPart(path).value_or("."); }

// A failure of GLib, as the shell would have numbered it.
int ShellResultOf(const GError* error) {
    if (!error) return kShellOutOfResources;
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
    const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                           nullptr, nullptr, &error);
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
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                     nullptr, &out, nullptr, &status, &error) &&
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
int OpenWithHtmlHandler(const std::string& target, int direct_result) {
    const auto entry = FindDesktopEntry(DefaultHtmlHandler(), XdgDataFolders());
    if (!entry) return direct_result;
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(entry->c_str(), &text, &length, nullptr)) return direct_result;
    const auto exec = DesktopEntryExec(std::string_view(text, length));
    g_free(text);
    if (!exec) return direct_result;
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
        if (!FileExists(target)) {
            const auto folder = DirectoryPart(target);
            return folder && !IsDirectory(*folder) ? kShellPathNotFound : kShellFileNotFound;
        }
        gchar* fileUri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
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

int Open(const std::string& target) {
    const int direct = OpenDirectly(target);
    return ShellStarted(direct) ? direct : OpenWithHtmlHandler(target, direct);
}

struct ShowItemsCall {
    std::string folder;
};

void OnShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ShowItemsCall> call(static_cast<ShowItemsCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    g_error_free(error);
    // No file manager answers on the bus: open the folder instead.
    Open(call->folder);
}

// Expands every item of the contents trees below the window.
void ExpandTrees(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* tree = wxDynamicCast(child, wxTreeCtrl)) {
            tree->ExpandAll();
        } else {
            ExpandTrees(child);
        }
    }
}

// Puts the window next to the owner, on the side with more room, as wide as
// that room allows (never narrower than a third of the screen's work area).
void PlaceBeside(wxTopLevelWindow& window, const wxWindow& owner) {
    const int display = wxDisplay::GetFromWindow(&owner);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxRect beside = owner.GetScreenRect();
    const int right = area.GetRight() - beside.GetRight();
    const int left = beside.GetLeft() - area.GetLeft();
    const int width = std::clamp(std::max(left, right), area.width / 3, window.GetSize().x);
    const int height = std::min(window.GetSize().y, area.height);
    const int x = right >= left ? std::min(beside.GetRight() + 1, area.GetRight() + 1 - width)
                                : std::max(beside.GetLeft() - width, area.GetLeft());
    const int y = std::clamp(beside.GetTop(), area.GetTop(), area.GetBottom() + 1 - height);
    window.SetSize(x, y, width, height);
}

wxTopLevelWindow* FindHelpWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (top && !top->IsBeingDeleted() && top->GetTitle() == kHelpWindowTitle) return top;
    }
    return nullptr;
}

}  // namespace

// The help controller whose window can appear without taking the keyboard focus.
class HelpController : public wxHtmlHelpController {
public:
    using wxHtmlHelpController::wxHtmlHelpController;
    bool takeFocus = true;

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        if (frame) gtk_window_set_focus_on_map(GTK_WINDOW(frame->GetHandle()), takeFocus);
        return frame;
    }
};

DesktopShell::DesktopShell(std::string help_book) : help_book_(std::move(help_book)) {}

DesktopShell::~DesktopShell() {
    // The help window refers to its controller and layout, so it closes first.
    if (help_) help_->Quit();
}

int DesktopShell::OpenWithShell(const std::string& target, ShowMode) {
    wxBusyCursor wait;
    return Open(target);
}

void DesktopShell::SelectInExplorer(const std::string& path) {
    wxBusyCursor wait;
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
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, OnShowItemsDone, call.release());
    g_free(uri);
    g_object_unref(bus);
}

bool DesktopShell::ShowHelp(ShowMode mode) {
    if (wxTopLevelWindow* open = FindHelpWindow()) {
        if (open->IsIconized()) open->Iconize(false);
        open->Raise();
        open->SetFocus();
        return true;
    }
    if (help_book_.empty()) return false;
    if (!help_) {
        help_ = std::make_unique<HelpController>(wxHF_DEFAULT_STYLE & ~wxHF_BOOKMARKS);
        help_->SetTitleFormat(kHelpWindowTitle);
        // The window's first size and a navigation pane wide enough for its
        // three tabs; kept in memory only, for as long as the program runs.
        wxStringInputStream nothing(wxEmptyString);
        helpLayout_ = std::make_unique<wxFileConfig>(nothing);
        helpLayout_->Write("/help/hcW", 1000);
        helpLayout_->Write("/help/hcH", 700);
        helpLayout_->Write("/help/hcSashPos", 300);
        help_->UseConfig(helpLayout_.get(), "/help");
        if (!help_->AddBook(wxFileName(wxString::FromUTF8(help_book_)), false)) {
            help_.reset();
            return false;
        }
    }
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const bool beside = mode == ShowMode::Beside && owner && owner->IsShown();
    help_->takeFocus = !beside;
    help_->DisplayContents();
    if (wxFrame* frame = help_->GetFrame()) {
        frame->SetTitle(kHelpWindowTitle);
        ExpandTrees(frame);
        if (mode == ShowMode::Maximized) frame->Maximize();
        if (beside) {
            PlaceBeside(*frame, *owner);
            owner->Raise();
        }
    }
    return true;
}

void DesktopShell::CloseHelp() {
    wxWeakRef<wxTopLevelWindow> open(FindHelpWindow());
    if (!open || !wxTheApp) return;
    // Posted: the window closes on its own time; dropped when this shell,
    // which owns the help controller, has gone by then.
    std::weak_ptr<int> shell = alive_;
    wxTheApp->CallAfter([open, shell] {
        if (open && !shell.expired()) open->Close(true);
    });
}

std::string InstalledHelpBook() {
    const auto folder = ResourceFolder();
    if (!folder) return {};
    const std::string book = *folder + "help/quillpost.hhp";
    std::error_code ec;
    return std::filesystem::is_regular_file(book, ec) ? book : std::string{};
}

}  // namespace quillpost
