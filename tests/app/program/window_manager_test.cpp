// A second start under a real window manager that keeps programs from taking
// the focus from the window the user works in: the running program's window
// must come forward all the same, from under another window and from iconified.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program/child_process.h"
#include "tests/support/temp_dir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// A display connection of the test's own. A window that goes away while it is
// being asked about answers nothing instead of ending the test.
class XDisplay {
public:
    XDisplay() : display_(XOpenDisplay(nullptr)), previous_(XSetErrorHandler(IgnoreErrors)) {}
    ~XDisplay() {
        if (display_) XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }
    Display* get() const { return display_; }
    Window Root() const { return DefaultRootWindow(display_); }
    Atom AtomNamed(const char* name) const { return XInternAtom(display_, name, False); }

    std::vector<unsigned long> Longs(Window window, const char* property, Atom type) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display_, window, AtomNamed(property), 0, 4096, False, type, &actualType, &format,
                               &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data) XFree(data);
        return values;
    }
    Window WindowOf(Window window, const char* property) const {
        const auto values = Longs(window, property, XA_WINDOW);
        return values.empty() ? 0 : values.front();
    }
    std::string Title(Window window) const {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, AtomNamed("_NET_WM_NAME"), 0, 1024, False, AtomNamed("UTF8_STRING"),
                               &actualType, &format, &count, &after, &data) == Success &&
            data && format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data) XFree(data);
        return title;
    }

    Window Active() const { return WindowOf(Root(), "_NET_ACTIVE_WINDOW"); }
    bool IsAbove(Window upper, Window lower) const {
        // The window manager's list, bottom first.
        const auto stacking = Longs(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        const auto upperAt = std::find(stacking.begin(), stacking.end(), upper);
        const auto lowerAt = std::find(stacking.begin(), stacking.end(), lower);
        return upperAt != stacking.end() && lowerAt != stacking.end() && upperAt > lowerAt;
    }
    bool IsIconic(Window window) const {
        const auto state = Longs(window, "WM_STATE", AtomNamed("WM_STATE"));
        return !state.empty() && state.front() == IconicState;
    }
    // A real click in the middle of the window, as the user makes it.
    void Click(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, Root(), attributes.width / 2, attributes.height / 2, &x, &y, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    bool HasWindowManager() const {
        const Window check = WindowOf(Root(), "_NET_SUPPORTING_WM_CHECK");
        return check != 0 && WindowOf(check, "_NET_SUPPORTING_WM_CHECK") == check;
    }
    // The window of the process with that title.
    Window TitledOf(pid_t pid, const std::string& title) const {
        for (const unsigned long window : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto windowPid = Longs(window, "_NET_WM_PID", XA_CARDINAL);
            if (!windowPid.empty() && windowPid.front() == static_cast<unsigned long>(pid) && Title(window) == title) {
                return window;
            }
        }
        return 0;
    }
    // Where the window is on the screen: x, y, width, height.
    std::vector<int> Place(Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, Root(), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }
    // The big "Quillpost" window of the process: the composer, not a box.
    Window ComposerOf(pid_t pid) const {
        for (const unsigned long window : Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto windowPid = Longs(window, "_NET_WM_PID", XA_CARDINAL);
            XWindowAttributes attributes{};
            if (!windowPid.empty() && windowPid.front() == static_cast<unsigned long>(pid) &&
                Title(window) == "Quillpost" && XGetWindowAttributes(display_, window, &attributes) &&
                attributes.height > 300) {
                return window;
            }
        }
        return 0;
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

// A window of another program the user is working in: it has the focus and the
// latest user time, as a toolkit records after each key press.
class OtherProgramWindow {
public:
    explicit OtherProgramWindow(const XDisplay& x) : x_(x) {
        Display* display = x.get();
        window_ = XCreateSimpleWindow(display, x.Root(), 40, 40, 900, 700, 0, 0, WhitePixel(display, 0));
        XSelectInput(display, window_, PropertyChangeMask);
        XStoreName(display, window_, "Other program");
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(display, window_, &hints);
        UserTyped();
        XMapRaised(display, window_);
        XFlush(display);
    }
    ~OtherProgramWindow() {
        XDestroyWindow(x_.get(), window_);
        XFlush(x_.get());
    }
    Window Id() const { return window_; }

    void UserTyped() {
        const unsigned long time = ServerTime();
        XChangeProperty(x_.get(), window_, x_.AtomNamed("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        XFlush(x_.get());
    }
    // The X server's clock now, read from a property change on this window.
    unsigned long ServerTime() {
        XChangeProperty(x_.get(), window_, x_.AtomNamed("_QUILLPOST_TEST_CLOCK"), XA_STRING, 8, PropModeAppend, nullptr,
                        0);
        XEvent event;
        do {
            XWindowEvent(x_.get(), window_, PropertyChangeMask, &event);
        } while (event.xproperty.atom != x_.AtomNamed("_QUILLPOST_TEST_CLOCK"));
        return event.xproperty.time;
    }

private:
    const XDisplay& x_;
    Window window_ = 0;
};

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(WindowManager, SecondStartBringsTheWindowForwardPastFocusStealingPrevention) {
    XDisplay x;
    ASSERT_NE(x.get(), nullptr);
    ASSERT_FALSE(x.HasWindowManager()) << "another window manager runs on this display";
    TempDir home;
    const std::string runtime = home.File("run");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // No first-run help beside the composer.
    home.Write(".config/Quillpost/settings.reg",
               "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillpost\\Options]\n\"FirstRun\"=dword:00000000\n");
    const auto environment = [&](std::optional<std::string> startupId) {
        return EnvironmentWith({{"HOME", home.Path().string()},
                                {"XDG_CONFIG_HOME", home.File(".config")},
                                {"XDG_DATA_HOME", home.File(".local/share")},
                                {"XDG_RUNTIME_DIR", runtime},
                                {"GSETTINGS_BACKEND", "memory"},
                                {"DESKTOP_STARTUP_ID", startupId},
                                {"XDG_ACTIVATION_TOKEN", std::nullopt}});
    };

    ChildProcess windowManager({"/usr/bin/metacity", "--sm-disable", "--compositor=none"}, environment(std::nullopt));
    ASSERT_TRUE(WaitFor([&] { return x.HasWindowManager(); }));
    ChildProcess first({QUILLPOST_PROGRAM}, environment(std::nullopt));
    Window composer = 0;
    ASSERT_TRUE(WaitFor([&] { return (composer = x.ComposerOf(first.Pid())) != 0; }, 20s));
    ASSERT_TRUE(WaitFor([&] { return x.Active() == composer; }));
    // The user worked in the composer, then in another program.
    x.Click(composer);
    OtherProgramWindow other(x);
    ASSERT_TRUE(WaitFor([&] { return x.Active() == other.Id() && x.IsAbove(other.Id(), composer); }));
    other.UserTyped();

    // Started from a terminal: the later start's moment is newer than the last key press.
    ChildProcess fromTerminal({QUILLPOST_PROGRAM}, environment(std::nullopt));
    EXPECT_EQ(fromTerminal.WaitForExit(20s), 0);
    EXPECT_TRUE(WaitFor([&] { return x.Active() == composer && x.IsAbove(composer, other.Id()); }));

    // Iconified, then started from a launcher with its launch id.
    XIconifyWindow(x.get(), composer, DefaultScreen(x.get()));
    XFlush(x.get());
    ASSERT_TRUE(WaitFor([&] { return x.IsIconic(composer); }));
    ASSERT_TRUE(WaitFor([&] { return x.Active() == other.Id(); }));
    other.UserTyped();
    const std::string launchId = "launcher-" + std::to_string(getpid()) + "_TIME" + std::to_string(other.ServerTime());
    ChildProcess fromLauncher({QUILLPOST_PROGRAM}, environment(launchId));
    EXPECT_EQ(fromLauncher.WaitForExit(20s), 0);
    EXPECT_TRUE(
        WaitFor([&] { return !x.IsIconic(composer) && x.Active() == composer && x.IsAbove(composer, other.Id()); }));
    first.Stop();
    windowManager.Stop();
}

// The first start under a window manager, which places the composer itself:
// the help opens beside the composer where the manager put it (not over it),
// and the composer keeps the focus.
TEST(WindowManager, FirstStartOpensTheHelpBesideTheComposerWhereTheManagerPutIt) {
    XDisplay x;
    ASSERT_NE(x.get(), nullptr);
    ASSERT_FALSE(x.HasWindowManager()) << "another window manager runs on this display";
    TempDir home;
    const std::string runtime = home.File("run");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto environment = EnvironmentWith({{"HOME", home.Path().string()},
                                              {"XDG_CONFIG_HOME", home.File(".config")},
                                              {"XDG_DATA_HOME", home.File(".local/share")},
                                              {"XDG_RUNTIME_DIR", runtime},
                                              {"GSETTINGS_BACKEND", "memory"},
                                              {"DESKTOP_STARTUP_ID", std::nullopt},
                                              {"XDG_ACTIVATION_TOKEN", std::nullopt}});
    ChildProcess windowManager({"/usr/bin/metacity", "--sm-disable", "--compositor=none"}, environment);
    ASSERT_TRUE(WaitFor([&] { return x.HasWindowManager(); }));
    ChildProcess program({QUILLPOST_PROGRAM}, environment);
    Window composer = 0;
    Window help = 0;
    ASSERT_TRUE(WaitFor([&] { return (composer = x.ComposerOf(program.Pid())) != 0; }, 20s));
    ASSERT_TRUE(WaitFor([&] { return (help = x.TitledOf(program.Pid(), "Quillpost Help")) != 0; }, 20s));
    // Once both have settled where they go.
    std::vector<int> composerAt, helpAt;
    const auto apart = [&] {
        composerAt = x.Place(composer);
        helpAt = x.Place(help);
        if (composerAt.size() != 4 || helpAt.size() != 4) return false;
        return composerAt[0] + composerAt[2] <= helpAt[0] || helpAt[0] + helpAt[2] <= composerAt[0];
    };
    const bool besideEachOther = WaitFor(apart, 5s);
    ASSERT_EQ(composerAt.size(), 4u);
    ASSERT_EQ(helpAt.size(), 4u);
    EXPECT_TRUE(besideEachOther) << "composer at " << composerAt[0] << " " << composerAt[2] << " wide, help at "
                                 << helpAt[0] << " " << helpAt[2] << " wide";
    EXPECT_TRUE(WaitFor([&] { return x.Active() == composer; })) << "the composer lost the focus";
    program.Stop();
    windowManager.Stop();
}

}  // namespace
}  // namespace quillpost::test
