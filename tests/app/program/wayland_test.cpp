// The program on Wayland, natively, under a real compositor (sway, headless)
// that places every window itself: the first start's help must hide none of
// the composer, and a second start must bring the running window forward.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/program/child_process.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kSway[] = "/usr/bin/sway";
constexpr char kSwayMsg[] = "/usr/bin/swaymsg";
constexpr char kOtherClient[] = "/usr/bin/weston-flower";

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

struct Toplevel {
    std::string appId;
    int x = 0, y = 0, width = 0, height = 0;
    bool focused = false;
    bool Overlaps(const Toplevel& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

// A headless sway of a throw-away user (it refuses to run as root), in a
// runtime folder of that user's own; every program of the test runs as that user.
class Compositor {
public:
    explicit Compositor(const fs::path& parent)
        : uid_(60000 + static_cast<uid_t>(::getpid() % 5000)), runtime_(parent / "run") {
        fs::create_directory(runtime_);
        std::ofstream(runtime_ / "sway.conf") << "output HEADLESS-1 resolution 1280x1024\n"
                                                 "focus_on_window_activation focus\n";
        for (const fs::path& path : {runtime_, runtime_ / "sway.conf"}) {
            if (::chown(path.c_str(), uid_, uid_) != 0) return;
        }
        ::chmod(runtime_.c_str(), 0700);
        sway_.emplace(AsUser({kSway, "-c", (runtime_ / "sway.conf").string()}),
                      Environment({"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"}));
        WaitFor([&] { return !Socket("wayland-").empty() && !Socket("sway-ipc.").empty(); });
    }
    ~Compositor() {
        sway_.reset();
        fs::remove_all(runtime_);
    }

    const fs::path& Runtime() const { return runtime_; }
    bool Running() const { return !Socket("wayland-").empty() && !Socket("sway-ipc.").empty(); }

    std::vector<std::string> AsUser(std::vector<std::string> argv) const {
        std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                         "--regid=" + std::to_string(uid_), "--clear-groups", "--"};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    // Only what a Wayland session gives: no X display, no session bus of the test's.
    std::vector<std::string> Environment(std::vector<std::string> extra = {}) const {
        std::vector<std::string> environment = {"HOME=" + runtime_.string(),
                                                "XDG_RUNTIME_DIR=" + runtime_.string(),
                                                "XDG_CONFIG_HOME=" + (runtime_ / ".config").string(),
                                                "PATH=/usr/bin:/bin",
                                                "GSETTINGS_BACKEND=memory",
                                                "NO_AT_BRIDGE=1",
                                                "LANG=C.UTF-8"};
        if (const char* resources = std::getenv("QUILLPOST_RESOURCES")) {
            environment.push_back(std::string("QUILLPOST_RESOURCES=") + resources);
        }
        if (const std::string display = Socket("wayland-"); !display.empty()) {
            environment.push_back("WAYLAND_DISPLAY=" + display);
            environment.push_back("SWAYSOCK=" + (runtime_ / Socket("sway-ipc.")).string());
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    // The compositor's windows as it has them now.
    std::vector<Toplevel> Windows() const {
        std::string command = "/usr/bin/env -i";
        for (const std::string& variable : Environment()) command += " '" + variable + "'";
        command = "/usr/bin/setpriv --reuid=" + std::to_string(uid_) + " --regid=" + std::to_string(uid_) +
                  " --clear-groups -- " + command + " " + kSwayMsg + " -r -t get_tree";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
            ::pclose(pipe);
        }
        std::vector<Toplevel> windows;
        const auto tree = nlohmann::json::parse(text, nullptr, false);
        if (!tree.is_discarded()) Collect(tree, windows);
        return windows;
    }

    // A command of sway's own, as from its key bindings.
    void Command(const std::string& command) const {
        ChildProcess run(AsUser({kSwayMsg, command}), Environment());
        run.WaitForExit(10s);
    }

private:
    static void Collect(const nlohmann::json& node, std::vector<Toplevel>& windows) {
        if (node.contains("app_id") && node["app_id"].is_string()) {
            const auto& rect = node["rect"];
            windows.push_back({node["app_id"].get<std::string>(), rect["x"].get<int>(), rect["y"].get<int>(),
                               rect["width"].get<int>(), rect["height"].get<int>(), node.value("focused", false)});
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            if (node.contains(children)) {
                for (const auto& child : node[children]) Collect(child, windows);
            }
        }
    }

    std::string Socket(const std::string& prefix) const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.is_socket()) return name;
        }
        return {};
    }

    uid_t uid_;
    fs::path runtime_;
    std::optional<ChildProcess> sway_;
};

std::vector<Toplevel> Of(const std::vector<Toplevel>& windows, const std::string& appId) {
    std::vector<Toplevel> found;
    for (const Toplevel& window : windows) {
        if (window.appId == appId) found.push_back(window);
    }
    return found;
}

TEST(Wayland, FirstStartHidesNoControlAndASecondStartBringsTheWindowForward) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the compositor as a throw-away user";
    for (const char* program : {kSway, kSwayMsg, kOtherClient}) {
        if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    }
    TempDir parent;
    ASSERT_EQ(::chmod(parent.Path().c_str(), 0755), 0);
    Compositor sway(parent.Path());
    ASSERT_TRUE(sway.Running()) << "sway did not start";

    const fs::path log = sway.Runtime() / "first.log";
    ChildProcess first(sway.AsUser({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", QUILLPOST_PROGRAM, log.string()}),
                       sway.Environment());
    const auto logged = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<Toplevel> ours;
    // The program's windows, once the composer has settled at its size.
    const auto settled = [&] {
        const bool shown = WaitFor(
            [&] {
                ours = Of(sway.Windows(), "quillpost");
                return !ours.empty() && ours.front().width > 0;
            },
            20s);
        std::this_thread::sleep_for(1s);
        ours = Of(sway.Windows(), "quillpost");
        return shown;
    };
    ASSERT_TRUE(settled());
    // The help is part of the composer's window: no window of ours covers another.
    ASSERT_EQ(ours.size(), 1u) << "the first-run help opened as a window of its own";
    const int firstRunWidth = ours.front().width;
    EXPECT_TRUE(ours.front().focused) << "the composer does not have the focus";

    // The user went to another program; a later start brings the composer back.
    ChildProcess other(sway.AsUser({kOtherClient}), sway.Environment());
    ASSERT_TRUE(WaitFor([&] { return !Of(sway.Windows(), "org.freedesktop.weston.flower").empty(); }));
    const auto otherFocused = [&] {
        sway.Command("[app_id=\"org.freedesktop.weston.flower\"] focus");
        return WaitFor([&] {
            const auto flower = Of(sway.Windows(), "org.freedesktop.weston.flower");
            return !flower.empty() && flower.front().focused;
        });
    };
    ASSERT_TRUE(otherFocused());
    ChildProcess second(sway.AsUser({QUILLPOST_PROGRAM}), sway.Environment());
    EXPECT_EQ(second.WaitForExit(20s), 0);
    EXPECT_TRUE(WaitFor([&] {
        ours = Of(sway.Windows(), "quillpost");
        return ours.size() == 1 && ours.front().focused;
    })) << "the running composer did not come forward";
    EXPECT_EQ(logged().find("refused"), std::string::npos) << logged();

    // A compositor that keeps the focus where the user works: the start still
    // ends well, and the running program says why nothing came forward.
    ASSERT_TRUE(otherFocused());
    sway.Command("focus_on_window_activation urgent");
    ChildProcess refused(sway.AsUser({QUILLPOST_PROGRAM}), sway.Environment());
    EXPECT_EQ(refused.WaitForExit(20s), 0);
    EXPECT_TRUE(WaitFor([&] {
        return logged().find("refused to bring the running window forward") != std::string::npos;
    })) << logged();
    EXPECT_FALSE(Of(sway.Windows(), "quillpost").front().focused);
    EXPECT_EQ(logged().find("CRITICAL"), std::string::npos) << logged();
    other.Stop();
    first.Stop();

    // Without the first-run help the composer is narrower: the help was the pane.
    ChildProcess later(sway.AsUser({QUILLPOST_PROGRAM}), sway.Environment());
    ASSERT_TRUE(settled());
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_LT(ours.front().width * 3 / 2, firstRunWidth) << "the first-run help was not beside the composer";
    later.Stop();
}

}  // namespace
}  // namespace quillpost::test
