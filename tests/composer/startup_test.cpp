// Start-up: the single-instance rule against a real running program.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ui/program_session.h"
#include "platform/secret_protection.h"
#include "shell/ui/desktop_shell.h"
#include "tests/composer/composer_fixture.h"
#include "tests/composer/x11_windows.h"
#include "tests/ui_support/gtk_keys.h"

namespace quillpost::test {
namespace {

// These tests run ProgramSession inside the test process and set it against other processes: a
// later start of the real program, or a holder that owns the instance marker and never answers.
// What makes two starts meet is the runtime folder, so each test has its own and gives the same
// one to both sides. The running composer lives on the test's own thread, so events must be pumped
// while another process waits for its answer. Warning boxes are answered by a hook that records
// their text, and settings, keys and documents go to temporary folders.
class WarningBoxAnswer : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit WarningBoxAnswer(std::string* seen) : seen_(seen) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        *seen_ = (box->GetCaption() + "|" + box->GetMessage()).utf8_string();
        // The icon is recorded as a third field, so a box with the right words but another icon
        // gives a different string.
        if (box->GetMessageDialogStyle() & wxICON_WARNING) *seen_ += "|warning";
        return wxID_OK;
    }

private:
    std::string* seen_;
};

// Another process holding the instance marker in the given folder that never
// answers, as a stuck program; ended with SIGTERM.
class StuckInstance {
public:
    explicit StuckInstance(const std::string& folder) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(QUILLPOST_INSTANCE_HOLDER), const_cast<char*>(folder.c_str()), nullptr};
        started_ = posix_spawn(&pid_, QUILLPOST_INSTANCE_HOLDER, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // It says so once it holds the marker.
        char ready[6] = {};
        if (started_) holding_ = read(out[0], ready, 5) == 5 && std::string(ready) == "ready";
        close(out[0]);
    }
    ~StuckInstance() { Stop(); }

    bool holding() const { return started_ && holding_; }
    void Stop() {
        if (!started_) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        started_ = false;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    bool holding_ = false;
};

// A later start of the real program, by the same user, from a launcher that
// gives it a launch id or (with none) from a terminal.
class LaterStart {
public:
    LaterStart(const std::string& runtime_folder, const std::string& home, const std::string& startup_id) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view variable = *entry;
            const bool replaced = variable.starts_with("HOME=") || variable.starts_with("XDG_RUNTIME_DIR=") ||
                                  variable.starts_with("DESKTOP_STARTUP_ID=") ||
                                  variable.starts_with("XDG_ACTIVATION_TOKEN=");
            if (!replaced) variables.emplace_back(variable);
        }
        variables.push_back("HOME=" + home);
        variables.push_back("XDG_RUNTIME_DIR=" + runtime_folder);
        if (!startup_id.empty()) variables.push_back("DESKTOP_STARTUP_ID=" + startup_id);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(QUILLPOST_PROGRAM), nullptr};
        started_ = posix_spawn(&pid_, QUILLPOST_PROGRAM, nullptr, nullptr, argv, envp.data()) == 0;
    }
    ~LaterStart() {
        if (started_ && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Its exit status, while the running composer keeps answering; -1 when it
    // has not ended after 20 s (a box it shows would wait for a click).
    int Wait() {
        if (!started_) return -1;
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

// The functions refer to the folder instead of copying it, so it must outlive every session
// started with these parts. The tests declare the folder first for that reason.
ProgramParts PartsIn(const TempDir& folder) {
    ProgramParts parts;
    parts.makeShell = [] { return std::make_unique<RecordingShell>(); };
    parts.makeStore = [&folder] {
        // Filled with push_back because the pointers can only be moved, and an initialiser list
        // would have to copy them.
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(folder.file("key")));
        return std::make_unique<SettingsStore>(folder.file("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&folder] { return folder.file("Documents"); };
    return parts;
}

TEST(ProgramStartup, SecondStartBringsTheRunningWindowForward) {
    TempDir runtime;
    TempDir home;
    TempDir store;
    ProgramSession first;
    // The folder a start with this XDG_RUNTIME_DIR uses.
    ASSERT_TRUE(first.Start(PartsIn(store), runtime.file("quillpost")));
    ComposerDialog* composer = first.Composer();
    ShowAndSettle(composer);
    auto* cover = new wxFrame(nullptr, wxID_ANY, "Cover", composer->GetPosition(), composer->GetSize());
    const auto coverComposer = [&] {
        ShowAndSettle(cover);
        return WaitUntil([&] { return IsStackedAbove(cover, composer) && HasInputFocus(cover); });
    };
    const auto composerInFront = [&] {
        return WaitUntil([&] { return IsStackedAbove(composer, cover) && HasInputFocus(composer); });
    };

    // From a launcher: the launch id travels to the running window, whose launch
    // feedback ends with it.
    ASSERT_TRUE(coverComposer());
    const std::string launchId = "quillpost-test-" + std::to_string(getpid()) + "_TIME" + std::to_string(ServerTime(composer));
    StartupInfoListener launches;
    {
        LaterStart second(runtime.path().string(), home.path().string(), launchId);
        EXPECT_EQ(second.Wait(), 0);
    }
    EXPECT_TRUE(composerInFront());
    EXPECT_TRUE(WaitUntil([&] {
        const auto heard = launches.Messages();
        return std::find(heard.begin(), heard.end(), "remove: ID=\"" + launchId + "\"") != heard.end();
    }));

    // From a terminal, with no launch id.
    ASSERT_TRUE(coverComposer());
    {
        LaterStart second(runtime.path().string(), home.path().string(), "");
        EXPECT_EQ(second.Wait(), 0);
    }
    EXPECT_TRUE(composerInFront());
    EXPECT_TRUE(composer->IsShown());
    cover->Destroy();
    PumpEvents();
}

TEST(ProgramStartup, SecondStartShowsTheWarningWhenTheRunningOneDoesNotAnswer) {
    TempDir runtime;
    StuckInstance first(runtime.file("quillpost"));
    ASSERT_TRUE(first.holding());

    TempDir secondFolder;
    const std::string settings = secondFolder.write("settings.reg", "REGEDIT4\r\n");
    // Set by each of the three functions below. If it is still false at the end, the refused start
    // gave up before it asked for a shell, a store or the documents folder.
    bool builtAnything = false;
    ProgramParts parts;
    parts.makeShell = [&]() -> std::unique_ptr<ShellActions> {
        builtAnything = true;
        return std::make_unique<RecordingShell>();
    };
    parts.makeStore = [&] {
        builtAnything = true;
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(secondFolder.file("key")));
        return std::make_unique<SettingsStore>(settings, std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&] {
        builtAnything = true;
        return secondFolder.file("Documents");
    };
    // The holder never answers, so a longer wait would only slow the test down.
    parts.runningInstanceWait = std::chrono::milliseconds(300);
    std::string seen;
    {
        ProgramSession second;
        // Starts as true, so that the check for false proves that Start returned and said no.
        bool started = true;
        // Runs the start with the box answered by the hook, and reports a failure if the expected
        // box never appears.
        wxTEST_DIALOG(started = second.Start(parts, runtime.file("quillpost")), WarningBoxAnswer(&seen));
        EXPECT_FALSE(started);
        EXPECT_FALSE(second.BroughtRunningInstanceForward());
        EXPECT_EQ(second.Composer(), nullptr);
    }
    EXPECT_EQ(seen, "Quillpost|The program is running. There's only one instance at the same time.|warning");
    EXPECT_FALSE(builtAnything);
    // The refused start must leave the user's settings exactly as they were, byte for byte.
    EXPECT_EQ(ReadFileBytes(settings), "REGEDIT4\r\n");
    EXPECT_FALSE(std::filesystem::exists(secondFolder.path() / "Documents"));

    // Once the first program has ended, a start works normally.
    first.Stop();
    // A fresh store, but the same runtime folder as before: only the end of the holder has freed
    // the marker in it.
    TempDir store;
    ProgramSession third;
    EXPECT_TRUE(third.Start(PartsIn(store), runtime.file("quillpost")));
    ASSERT_NE(third.Composer(), nullptr);
    EXPECT_TRUE(third.Composer()->IsShown());
}

TEST(ProgramStartup, FirstStartShowsTheHelpAndClosingTheComposerClosesEverything) {
    TempDir folder;
    ProgramParts parts;
    // The real shell instead of the recording one, because the test needs an actual help window.
    // The folder holds no settings yet, which makes this a first start.
    parts.makeShell = [] { return std::make_unique<DesktopShell>(InstalledHelpBook()); };
    parts.makeStore = [&] {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(folder.file("key")));
        return std::make_unique<SettingsStore>(folder.file("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&] { return folder.file("Documents"); };
    ProgramSession session;
    ASSERT_TRUE(session.Start(parts, folder.path().string()));
    ShowAndSettle(session.Composer());
    // Titles of the windows still open, sorted so that the comparison does not depend on the order
    // in which they were created. Those already being deleted are left out.
    const auto open = [] {
        std::vector<std::string> titles;
        for (wxWindow* window : wxTopLevelWindows) {
            if (!window->IsBeingDeleted()) titles.push_back(window->GetLabel().utf8_string());
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    EXPECT_EQ(open(), (std::vector<std::string>{"Quillpost", "Quillpost Help"}));

    // Only the composer is closed here; the help window has to go along with it, or the list never
    // becomes empty.
    session.Composer()->Close();
    for (int i = 0; i < 50 && !open().empty(); ++i) PumpEvents();
    // Nothing is left open, so the program's event loop ends.
    EXPECT_EQ(open(), std::vector<std::string>{});
    // The session must forget the closed composer instead of handing out a pointer to a deleted
    // window.
    EXPECT_EQ(session.Composer(), nullptr);
}

}  // namespace
}  // namespace quillpost::test
