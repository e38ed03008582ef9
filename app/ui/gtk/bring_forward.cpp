#include "app/ui/bring_forward.h"

#include <wx/toplevel.h>

#include <cstdlib>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/single_instance.h"

namespace quillpost {
namespace {

// The user time a launch id carries after "_TIME", as GTK reads it; 0 (the
// current time) when it has none.
guint32 TimeOfStartupId(const std::string& id) {
    const auto at = id.rfind("_TIME");
    if (at == std::string::npos) return GDK_CURRENT_TIME;
    char* end = nullptr;
    const unsigned long time = std::strtoul(id.c_str() + at + 5, &end, 10);
    return end != id.c_str() + at + 5 ? static_cast<guint32>(time) : GDK_CURRENT_TIME;
}

#ifdef GDK_WINDOWING_X11
// The X server's clock, read through a property change on a window of our own
// that is never shown.
guint32 ServerTime(GdkDisplay* display) {
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.width = 1;
    attributes.height = 1;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    GdkWindow* window = gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                                       &attributes, 0);
    if (!window) return 0;
    const guint32 time = gdk_x11_get_server_time(window);
    gdk_window_destroy(window);
    return time;
}
#endif

std::string Valid(const char* id) { return id && IsValidStartupId(id) ? std::string(id) : std::string{}; }

}  // namespace

std::string LaunchStartupId() {
    GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
    if (display && GDK_IS_X11_DISPLAY(display)) {
        // GDK took the launcher's id out of the environment when it opened the display.
        if (std::string id = Valid(gdk_x11_display_get_startup_notification_id(display)); !id.empty()) return id;
        if (const guint32 time = ServerTime(display)) return "_TIME" + std::to_string(time);
        return {};
    }
#endif
    (void)display;
    // Elsewhere (Wayland) the launcher's token, if GDK left it in the environment.
    if (std::string token = Valid(std::getenv("XDG_ACTIVATION_TOKEN")); !token.empty()) return token;
    return Valid(std::getenv("DESKTOP_STARTUP_ID"));
}

void BringWindowForward(wxTopLevelWindow& window, const std::string& startup_id) {
    if (window.IsIconized()) window.Iconize(false);
    if (!window.IsShown()) window.Show();
    auto* gtkWindow = GTK_WINDOW(window.GetHandle());
    const guint32 time = TimeOfStartupId(startup_id);
    // Hands the window manager the launch's user time (an id of the form
    // "_TIME<n>" presents the window at once) and ends the launch feedback.
    if (!startup_id.empty()) gtk_window_set_startup_id(gtkWindow, startup_id.c_str());
    gtk_window_present_with_time(gtkWindow, time);
    // A dialog over the window (a message box, Options, a box over that) stays on
    // top and keeps the focus.
    GtkWindow* below = gtkWindow;
    for (int depth = 0; below && depth < 8; ++depth) {
        GtkWindow* above = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item && !above; item = item->next) {
            auto* other = GTK_WINDOW(item->data);
            if (other != below && gtk_window_get_transient_for(other) == below && gtk_window_get_modal(other) &&
                gtk_widget_get_visible(GTK_WIDGET(other))) {
                above = other;
            }
        }
        g_list_free(toplevels);
        if (above) gtk_window_present_with_time(above, time);
        below = above;
    }
}

}  // namespace quillpost
