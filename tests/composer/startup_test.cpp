// Start-up: the single-instance rule against a real running program.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/ui/program_session.h"
#include "platform/program_settings.h"
#include "platform/secret_protection.h"
#include "tests/composer/composer_fixture.h"

extern char** environ;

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

// The quillpost program started with its own home folder; ended with SIGTERM.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& home) {
        std::vector<std::string> env = {"HOME=" + home, "QUILLPOST_RESOURCES=" + ResourceFolder().value_or("")};
        for (const char* name : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "PATH"}) {
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(QUILLPOST_PROGRAM), nullptr};
        started_ = posix_spawn(&pid_, QUILLPOST_PROGRAM, nullptr, nullptr, argv, envp.data()) == 0;
    }
    ~RunningProgram() { Stop(); }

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

bool WaitFor(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ProgramStartup, SecondInstanceShowsTheWarningAndChangesNothing) {
    TempDir home;
    RunningProgram first(home.path().string());
    ASSERT_TRUE(first.started());
    // The first program's window is up once it has stored its first start.
    ASSERT_TRUE(WaitFor(home.file(kInstanceName)));
    ASSERT_TRUE(WaitFor(home.file(".config/Quillpost/settings.reg")));
    const auto settingsBefore = ReadFileBytes(home.file(".config/Quillpost/settings.reg"));

    TempDir secondFolder;
    bool builtAnything = false;
    ProgramParts parts;
    parts.makeShell = [&]() -> std::unique_ptr<ShellActions> {
        builtAnything = true;
        return std::make_unique<RecordingShell>();
    };
    parts.makeStore = [&]() -> std::unique_ptr<SettingsStore> {
        builtAnything = true;
        return nullptr;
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
    EXPECT_EQ(ReadFileBytes(home.file(".config/Quillpost/settings.reg")), settingsBefore);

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

}  // namespace
}  // namespace quillpost::test
