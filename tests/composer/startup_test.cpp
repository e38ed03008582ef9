// Start-up: the single-instance rule against a real running program.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/ui/program_session.h"
#include "platform/secret_protection.h"
#include "shell/ui/desktop_shell.h"
#include "tests/composer/composer_fixture.h"

namespace quillpost::test {
namespace {

class WarningBoxAnswer : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit WarningBoxAnswer(std::string* seen) : seen_(seen) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        *seen_ = (box->GetCaption() + "|" + box->GetMessage()).utf8_string();
        if (box->GetMessageDialogStyle() & wxICON_WARNING) *seen_ += "|warning";
        return wxID_OK;
    }

private:
    std::string* seen_;
};

// Another process holding the instance marker in the given home folder, as a
// running program does; ended with SIGTERM.
class RunningInstance {
public:
    explicit RunningInstance(const std::string& home) {
        std::string homeVariable = "HOME=" + home;
        char* envp[] = {homeVariable.data(), nullptr};
        char* argv[] = {const_cast<char*>(QUILLPOST_INSTANCE_HOLDER), nullptr};
        started_ = posix_spawn(&pid_, QUILLPOST_INSTANCE_HOLDER, nullptr, nullptr, argv, envp) == 0;
    }
    ~RunningInstance() { Stop(); }

    bool started() const { return started_; }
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
};

// The marker is created empty and then given the holder's pid: until then another
// start takes it for a damaged lock file.
bool WaitForMarker(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > 0 && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ProgramStartup, SecondInstanceShowsTheWarningAndChangesNothing) {
    TempDir home;
    RunningInstance first(home.path().string());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(WaitForMarker(home.file(kInstanceName)));

    TempDir secondFolder;
    const std::string settings = secondFolder.write("settings.reg", "REGEDIT4\r\n");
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
    std::string seen;
    {
        ProgramSession second;
        bool started = true;
        wxTEST_DIALOG(started = second.Start(parts, home.path().string()), WarningBoxAnswer(&seen));
        EXPECT_FALSE(started);
        EXPECT_EQ(second.Composer(), nullptr);
    }
    EXPECT_EQ(seen, "Quillpost|The program is running. There's only one instance at the same time.|warning");
    EXPECT_FALSE(builtAnything);
    EXPECT_EQ(ReadFileBytes(settings), "REGEDIT4\r\n");
    EXPECT_FALSE(std::filesystem::exists(secondFolder.path() / "Documents"));

    // Once the first program has ended, a start works normally.
    first.Stop();
    RecordingShell shell;
    TempDir store;
    parts.makeShell = [] { return std::make_unique<RecordingShell>(); };
    parts.makeStore = [&] {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(store.file("key")));
        return std::make_unique<SettingsStore>(store.file("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
    };
    ProgramSession third;
    EXPECT_TRUE(third.Start(parts, home.path().string()));
    ASSERT_NE(third.Composer(), nullptr);
    EXPECT_TRUE(third.Composer()->IsShown());
}

TEST(ProgramStartup, FirstStartShowsTheHelpAndClosingTheComposerClosesEverything) {
    TempDir folder;
    ProgramParts parts;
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
    const auto open = [] {
        std::vector<std::string> titles;
        for (wxWindow* window : wxTopLevelWindows) {
            if (!window->IsBeingDeleted()) titles.push_back(window->GetLabel().utf8_string());
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    EXPECT_EQ(open(), (std::vector<std::string>{"Quillpost", "Quillpost Help"}));

    session.Composer()->Close();
    for (int i = 0; i < 50 && !open().empty(); ++i) PumpEvents();
    // Nothing is left open, so the program's event loop ends.
    EXPECT_EQ(open(), std::vector<std::string>{});
    EXPECT_EQ(session.Composer(), nullptr);
}

}  // namespace
}  // namespace quillpost::test
