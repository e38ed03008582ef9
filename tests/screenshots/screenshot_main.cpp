// Takes the registered screenshots into the folder named first on the command
// line; further arguments pick shots by name.
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>
#include <thread>

#include "app/ui/window_resources.h"
#include "tests/screenshots/screenshot.h"

namespace quillpost::shots {
namespace {

// The map is built on the first call, so registrations that run as static initialisers of other
// source files find it ready in whatever order they run. Being a sorted map, it also makes main
// take the shots in name order.
std::map<std::string, Shot>& Registry() {
    static std::map<std::string, Shot> shots;
    return shots;
}

// Gives the window system time to catch up. A round runs queued events, empties the event loop,
// does idle work and sleeps 10 ms so that new events can arrive; the default 20 rounds take at
// least 200 ms.
void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// emplace keeps the entry already there, so of two shots with one name the first registered stays.
ScreenshotRegistration::ScreenshotRegistration(const char* name, Shot shot) {
    Registry().emplace(name, std::move(shot));
}

Camera::Camera(std::string folder) : folder_(std::move(folder)) {}

void ShowForShot(wxWindow* window) {
    window->Show();
    window->Raise();
    // Waits for at most 100 short rounds and then goes on even if the window has not appeared.
    for (int i = 0; i < 100 && !window->IsShownOnScreen(); ++i) Settle(1);
    Settle(40);
    // The forced repaint comes after the window has had time to be laid out, and the last rounds
    // let the result reach the screen.
    window->Refresh();
    window->Update();
    Settle(10);
}

// Makes one picture that spans all the given screen rectangles. For a window at 100,100 of 400x300
// and a box at 450,350 of 200x100 the picture is 550x350, with the box copied to 350,250.
bool Camera::Save(const std::string& name, const std::vector<wxRect>& windows) {
    wxRect area;
    for (const wxRect& window : windows) area = area.IsEmpty() ? window : area.Union(window);
    // Each window is read back from the X server's root window as the user
    // sees it; the rest of the picture is a plain desktop.
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, area.width, area.height);
    gdk_pixbuf_fill(picture, 0xd8d8d8ff);
    bool saved = true;
    for (const wxRect& window : windows) {
        GdkPixbuf* pixels =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), window.x, window.y, window.width, window.height);
        // A window that cannot be read fails the whole picture, but the loop goes on to the
        // others.
        if (!pixels) {
            saved = false;
            continue;
        }
        // Screen coordinates become picture coordinates by taking off the corner of the common
        // area.
        gdk_pixbuf_copy_area(pixels, 0, 0, window.width, window.height, picture, window.x - area.x, window.y - area.y);
        g_object_unref(pixels);
    }
    const std::string path = folder_ + "/" + name + ".png";
    // With an earlier failure the save is skipped, so no incomplete picture is written.
    saved = saved && gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", path.c_str(), area.width, area.height);
    // The count decides the exit code of main.
    if (!saved) ++failures_;
    return saved;
}

bool Camera::Take(const std::string& name, wxWindow* window) {
    // Taken from inside a running event loop, once GTK has drawn and flushed
    // the window; polling the loop from outside leaves the X window unpainted.
    bool saved = false;
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        saved = Save(name, {window->GetScreenRect()});
        loop.Exit();
    });
    timer.StartOnce(300);
    // Blocks until the timer's handler calls Exit, so the local variables that the handler refers
    // to are still alive when it runs.
    loop.Run();
    return saved;
}

bool Camera::TakeWithMenu(const std::string& name, wxWindow* window, wxMenu& menu, const wxPoint& position) {
    bool saved = false;
    wxTimer timer;
    // The menu runs its own loop; the timer fires inside it once the menu is drawn.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        Settle(5);
        std::vector<wxRect> windows = {window->GetScreenRect()};
        // The open menu sits in a popup window of GTK's own, so its place and size are asked of
        // GDK and not of a wxWindow.
        GtkWidget* toplevel = gtk_widget_get_toplevel(menu.m_menu);
        if (GdkWindow* popup = gtk_widget_get_window(toplevel)) {
            int x = 0, y = 0;
            gdk_window_get_origin(popup, &x, &y);
            windows.emplace_back(x, y, gdk_window_get_width(popup), gdk_window_get_height(popup));
        }
        saved = Save(name, windows);
        // Closing the menu ends its loop, which lets PopupMenu return below.
        gtk_menu_popdown(GTK_MENU(menu.m_menu));
    });
    timer.StartOnce(400);
    window->PopupMenu(&menu, position);
    Settle(5);
    if (!saved) {
        std::printf("FAILED %s: the menu did not open\n", name.c_str());
        ++failures_;
    }
    return saved;
}

bool Camera::TakeWithMessageBox(const std::string& name, wxWindow* window, const std::function<void()>& open,
                                int response) {
    bool saved = false;
    bool found = false;
    wxTimer timer;
    // The box runs its own loop; the timer fires inside it once the box is drawn.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        Settle(5);
        GList* toplevels = gtk_window_list_toplevels();
        // The box is created somewhere inside `open`, so it is searched for among all GTK
        // top-level windows; the first visible message dialog is taken.
        for (GList* item = toplevels; item && !found; item = item->next) {
            GtkWidget* box = GTK_WIDGET(item->data);
            if (!GTK_IS_MESSAGE_DIALOG(box) || !gtk_widget_get_visible(box)) continue;
            found = true;
            std::vector<wxRect> windows = {window->GetScreenRect()};
            int x = 0, y = 0;
            GdkWindow* boxWindow = gtk_widget_get_window(box);
            gdk_window_get_origin(boxWindow, &x, &y);
            windows.emplace_back(x, y, gdk_window_get_width(boxWindow), gdk_window_get_height(boxWindow));
            saved = Save(name, windows);
            // Answering ends the box's own loop, and with it the wait inside `open`.
            gtk_dialog_response(GTK_DIALOG(box), response);
        }
        // The list belongs to the caller but the windows in it do not, so only the list is freed.
        g_list_free(toplevels);
    });
    // Started before `open`, which does not return until its box has been answered.
    timer.StartOnce(400);
    open();
    Settle(5);
    // Counts only a box that never appeared; a picture that could not be saved was already counted
    // in Save.
    if (!found) {
        std::printf("FAILED %s: no message box opened\n", name.c_str());
        ++failures_;
    }
    return saved;
}

}  // namespace quillpost::shots

namespace {

// The inherited OnInit would parse the command line; this one leaves the folder and shot names
// alone.
class ShotsApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quillpost::shots;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [SHOT...]\n", argv[0]);
        return 2;
    }
    wxApp::SetInstance(new ShotsApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the window system\n");
        return 1;
    }
    if (!quillpost::LoadWindowResources()) {
        std::fprintf(stderr, "cannot load the window templates\n");
        return 1;
    }
    Camera camera(argv[1]);
    std::filesystem::create_directories(argv[1]);
    int taken = 0;
    for (const auto& [name, shot] : Registry()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || name == argv[i];
        if (!wanted) continue;
        char scratch[] = "/tmp/quillpost-shot-XXXXXX";
        if (!mkdtemp(scratch)) return 1;
        camera.SetScratch(scratch);
        shot(camera);
        std::filesystem::remove_all(scratch);
        ++taken;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    if (taken == 0) std::fprintf(stderr, "no shot of those names\n");
    return camera.Failures() == 0 && taken > 0 ? 0 : 1;
}
