#include "tests/app/program/x11_windows.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace quillpost::test {
namespace {

Window XWindowOf(wxTopLevelWindow* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    return gdkWindow ? GDK_WINDOW_XID(gdkWindow) : 0;
}

Display* DisplayOf(wxTopLevelWindow* window) {
    return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(static_cast<GtkWidget*>(window->GetHandle())));
}

}  // namespace

bool IsStackedAbove(wxTopLevelWindow* upper, wxTopLevelWindow* lower) {
    Display* display = DisplayOf(upper);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    // Bottom first.
    int upperAt = -1;
    int lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == XWindowOf(upper)) upperAt = static_cast<int>(i);
        if (children[i] == XWindowOf(lower)) lowerAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

bool HasInputFocus(wxTopLevelWindow* window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(DisplayOf(window), &focus, &revert);
    return focus != 0 && focus == XWindowOf(window);
}

std::uint32_t ServerTime(wxTopLevelWindow* window) {
    return gdk_x11_get_server_time(gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle())));
}

struct StartupInfoListener::Connection {
    Display* display = nullptr;
    Atom begin = 0;
    Atom more = 0;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

StartupInfoListener::StartupInfoListener() : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
    if (!connection_->display) return;
    connection_->begin = XInternAtom(connection_->display, "_NET_STARTUP_INFO_BEGIN", False);
    connection_->more = XInternAtom(connection_->display, "_NET_STARTUP_INFO", False);
    XSelectInput(connection_->display, DefaultRootWindow(connection_->display), PropertyChangeMask);
    XSync(connection_->display, False);
}

StartupInfoListener::~StartupInfoListener() = default;

std::vector<std::string> StartupInfoListener::Messages() {
    Display* display = connection_->display;
    if (!display) return messages_;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        if (event.xclient.message_type == connection_->begin) partial_.clear();
        else if (event.xclient.message_type != connection_->more) continue;
        // A message comes in pieces of 20 bytes and ends at its first zero byte.
        const char* piece = event.xclient.data.b;
        const std::size_t length = strnlen(piece, 20);
        partial_.append(piece, length);
        if (length < 20) {
            messages_.push_back(partial_);
            partial_.clear();
        }
    }
    return messages_;
}

}  // namespace quillpost::test
