#include "app/ui/bring_forward.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>

#include "xdg-activation-v1-client.h"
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
    GdkWindow* window =
        gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(display)), &attributes, 0);
    if (!window) return 0;
    const guint32 time = gdk_x11_get_server_time(window);
    gdk_window_destroy(window);
    return time;
}
#endif

// The shown modal dialog over the window, if any.
GtkWindow* ModalOver(GtkWindow* below) {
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
    return above;
}

std::string Valid(const char* id) { return id && IsValidStartupId(id) ? std::string(id) : std::string{}; }

#ifdef GDK_WINDOWING_WAYLAND
// The compositor's xdg-activation, asked on an event queue of our own so that
// the answers wait for us and never for GTK's loop.
class WaylandActivation {
public:
    explicit WaylandActivation(GdkDisplay* display) {
        wlDisplay_ = gdk_wayland_display_get_wl_display(display);
        if (!wlDisplay_) return;
        queue_ = wl_display_create_queue(wlDisplay_);
        wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(wlDisplay_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
        registry_ = wl_display_get_registry(wrapper_);
        static const wl_registry_listener listener{
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<WaylandActivation*>(data);
                if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !self->activation_) {
                    self->activation_ = static_cast<xdg_activation_v1*>(
                        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
                }
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip_queue(wlDisplay_, queue_);
    }
    ~WaylandActivation() {
        if (activation_) xdg_activation_v1_destroy(activation_);
        if (registry_) wl_registry_destroy(registry_);
        if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
        if (queue_) wl_event_queue_destroy(queue_);
    }
    WaylandActivation(const WaylandActivation&) = delete;
    WaylandActivation& operator=(const WaylandActivation&) = delete;

    bool Available() const { return activation_ != nullptr; }

    // A token for this program from the compositor, tied to the surface when
    // there is one; empty when it gives none.
    std::string RequestToken(wl_surface* surface) {
        if (!activation_) return {};
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation_);
        std::string token;
        bool answered = false;
        static const xdg_activation_token_v1_listener listener{
            [](void* data, xdg_activation_token_v1*, const char* given) {
                auto* answer = static_cast<std::pair<std::string*, bool*>*>(data);
                *answer->first = given ? given : "";
                *answer->second = true;
            }};
        std::pair<std::string*, bool*> answer{&token, &answered};
        xdg_activation_token_v1_add_listener(request, &listener, &answer);
        xdg_activation_token_v1_set_app_id(request, "quillpost");
        if (surface) xdg_activation_token_v1_set_surface(request, surface);
        xdg_activation_token_v1_commit(request);
        while (!answered && wl_display_roundtrip_queue(wlDisplay_, queue_) >= 0) {
        }
        xdg_activation_token_v1_destroy(request);
        return token;
    }

    void Activate(const std::string& token, wl_surface* surface) {
        xdg_activation_v1_activate(activation_, token.c_str(), surface);
        wl_display_flush(wlDisplay_);
    }

private:
    wl_display* wlDisplay_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapper_ = nullptr;
    wl_registry* registry_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
};

// Whether one of the program's windows (the one asked for or a dialog over it) has the focus.
bool AnyWindowActive() {
    bool active = false;
    GList* toplevels = gtk_window_list_toplevels();
    // The compositor's word (the toplevel's activated state), which holds on a
    // seat without a keyboard too.
    for (GList* item = toplevels; item && !active; item = item->next) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(item->data));
        active = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FOCUSED) != 0;
    }
    g_list_free(toplevels);
    return active;
}

bool IsWayland(GdkDisplay* display) { return display && GDK_IS_WAYLAND_DISPLAY(display); }

// How long the compositor has to give the window the focus before the request
// counts as refused.
constexpr int kActivationWaitMs = 2000;

// Asks the compositor to activate the window with the launch's token (or,
// with none, one it gives now) and says on standard error when it does not.
void ActivateOnWayland(wxTopLevelWindow& window, GtkWindow* gtkWindow, const std::string& token) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtkWindow));
    wl_surface* surface = gdk ? gdk_wayland_window_get_wl_surface(gdk) : nullptr;
    if (!surface) return;
    WaylandActivation activation(gdk_window_get_display(gdk));
    if (!activation.Available()) {
        std::fprintf(stderr,
                     "quillpost: the compositor offers no xdg-activation, so the running window "
                     "cannot be brought forward.\n");
        return;
    }
    const std::string used = !token.empty() ? token : activation.RequestToken(surface);
    if (used.empty()) {
        std::fprintf(stderr,
                     "quillpost: the compositor gave no activation token; the running window stays "
                     "where it is.\n");
        return;
    }
    activation.Activate(used, surface);
    wxWeakRef<wxTopLevelWindow> shown(&window);
    auto* check = new wxTimer();
    check->Bind(wxEVT_TIMER, [shown, check](wxTimerEvent&) {
        if (shown && !AnyWindowActive()) {
            std::fprintf(stderr,
                         "quillpost: the compositor refused to bring the running window forward "
                         "(xdg-activation); it may show that the window asks for attention instead.\n");
        }
        check->Stop();
        wxTheApp->CallAfter([check] { delete check; });
    });
    check->StartOnce(kActivationWaitMs);
}
#endif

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
    // Elsewhere (Wayland) the launcher's token, if GDK left it in the environment.
    if (std::string token = Valid(std::getenv("XDG_ACTIVATION_TOKEN")); !token.empty()) return token;
    if (std::string token = Valid(std::getenv("DESKTOP_STARTUP_ID")); !token.empty()) return token;
#ifdef GDK_WINDOWING_WAYLAND
    // Without one, a token the compositor gives this start now: it decides
    // whether that may bring the running window forward.
    if (IsWayland(display)) return Valid(WaylandActivation(display).RequestToken(nullptr).c_str());
#endif
    (void)display;
    return {};
}

void BringWindowForward(wxTopLevelWindow& window, const std::string& startupId) {
    if (window.IsIconized()) window.Iconize(false);
    if (!window.IsShown()) window.Show();
    auto* gtkWindow = GTK_WINDOW(window.GetHandle());
#ifdef GDK_WINDOWING_WAYLAND
    if (IsWayland(gtk_widget_get_display(GTK_WIDGET(gtkWindow)))) {
        // A dialog over the window is the one to activate: it keeps the focus.
        GtkWindow* top = gtkWindow;
        while (GtkWindow* above = ModalOver(top)) top = above;
        ActivateOnWayland(window, top, startupId);
        return;
    }
#endif
    const guint32 time = TimeOfStartupId(startupId);
    // Hands the window manager the launch's user time (an id of the form
    // "_TIME<n>" presents the window at once) and ends the launch feedback.
    if (!startupId.empty()) gtk_window_set_startup_id(gtkWindow, startupId.c_str());
    gtk_window_present_with_time(gtkWindow, time);
    // A dialog over the window (a message box, Options, a box over that) stays on
    // top and keeps the focus.
    GtkWindow* below = gtkWindow;
    for (int depth = 0; below && depth < 8; ++depth) {
        GtkWindow* above = ModalOver(below);
        if (above) gtk_window_present_with_time(above, time);
        below = above;
    }
}

}  // namespace quillpost
