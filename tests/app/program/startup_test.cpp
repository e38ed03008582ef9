// Start-up: the single-instance rule against a real running program.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ui/instance_requests.h"
#include "app/ui/program_session.h"
#include "platform/secret_protection.h"
#include "shell/ui/desktop_shell.h"
#include "tests/app/program/child_process.h"
#include "tests/ui_support/composer_fixture.h"
#include "tests/app/program/x11_windows.h"
#include "tests/ui_support/gtk_keys.h"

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

// Another process holding the instance marker in the given folder that never
// answers, as a stuck program.
class StuckInstance {
public:
    explicit StuckInstance(const std::string& folder)
        : process_({QUILLPOST_INSTANCE_HOLDER, folder}, EnvironmentWith({}), true),
          // It says so once it holds the marker.
          holding_(process_.ReadLine() == "ready") {}

    bool Holding() const { return holding_; }
    void Stop() { process_.Stop(); }

private:
    ChildProcess process_;
    bool holding_;
};

// A later start of the real program by the same user, from a launcher that
// gives it a launch id or (with none) from a terminal. Its exit status, while
// the running composer keeps answering; -1 when it has not ended after 20 s
// (a box it shows would wait for a click).
int StartAgain(const std::string& runtimeFolder, const std::string& home, const std::string& startupId) {
    ChildProcess later(
        {QUILLPOST_PROGRAM},
        EnvironmentWith({{"HOME", home},
                         {"XDG_RUNTIME_DIR", runtimeFolder},
                         {"DESKTOP_STARTUP_ID", startupId.empty() ? std::nullopt : std::optional(startupId)},
                         {"XDG_ACTIVATION_TOKEN", std::nullopt}}));
    return later.WaitForExit(std::chrono::seconds(20), PumpEvents);
}

ProgramParts PartsIn(const TempDir& folder) {
    ProgramParts parts;
    parts.makeShell = [] { return std::make_unique<RecordingShell>(); };
    parts.makeStore = [&folder] {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(folder.File("key")));
        return std::make_unique<SettingsStore>(folder.File("settings.reg"),
                                               std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&folder] { return folder.File("Documents"); };
    return parts;
}

TEST(ProgramStartup, SecondStartBringsTheRunningWindowForward) {
    TempDir runtime;
    TempDir home;
    TempDir store;
    ProgramSession first;
    // The folder a start with this XDG_RUNTIME_DIR uses.
    ASSERT_TRUE(first.Start(PartsIn(store), runtime.File("quillpost")));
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
    const std::string launchId =
        "quillpost-test-" + std::to_string(getpid()) + "_TIME" + std::to_string(ServerTime(composer));
    StartupInfoListener launches;
    EXPECT_EQ(StartAgain(runtime.Path().string(), home.Path().string(), launchId), 0);
    EXPECT_TRUE(composerInFront());
    EXPECT_TRUE(WaitUntil([&] {
        const auto heard = launches.Messages();
        return std::find(heard.begin(), heard.end(), "remove: ID=\"" + launchId + "\"") != heard.end();
    }));

    // From a terminal, with no launch id.
    ASSERT_TRUE(coverComposer());
    EXPECT_EQ(StartAgain(runtime.Path().string(), home.Path().string(), ""), 0);
    EXPECT_TRUE(composerInFront());
    EXPECT_TRUE(composer->IsShown());
    cover->Destroy();
    PumpEvents();
}

TEST(ProgramStartup, RequestsRunOnTheWindowThreadAndThoseLeftAtTheEndAreAnsweredNo) {
    std::vector<std::string> seen;
    const std::thread::id windowThread = std::this_thread::get_id();
    auto requests = std::make_unique<InstanceRequests>([&](const std::string& id) {
        EXPECT_EQ(std::this_thread::get_id(), windowThread);
        seen.push_back(id);
        return true;
    });
    const ActivationHandler handler = requests->Handler();
    std::optional<bool> answer;
    std::thread listener([&] { answer = handler({"x_TIME1"}); });
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    listener.join();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(seen, std::vector<std::string>{"x_TIME1"});

    // A request still queued when the window side ends is not left waiting.
    std::thread late([&] { answer = handler({}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    requests.reset();
    late.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(seen.size(), 1u);
    // And one that comes after it is answered no at once.
    EXPECT_FALSE(handler({}));
}

TEST(ProgramStartup, SecondStartShowsTheWarningWhenTheRunningOneDoesNotAnswer) {
    TempDir runtime;
    StuckInstance first(runtime.File("quillpost"));
    ASSERT_TRUE(first.Holding());

    TempDir secondFolder;
    const std::string settings = secondFolder.Write("settings.reg", "REGEDIT4\r\n");
    bool builtAnything = false;
    ProgramParts parts;
    parts.makeShell = [&]() -> std::unique_ptr<ShellActions> {
        builtAnything = true;
        return std::make_unique<RecordingShell>();
    };
    parts.makeStore = [&] {
        builtAnything = true;
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(secondFolder.File("key")));
        return std::make_unique<SettingsStore>(settings, std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&] {
        builtAnything = true;
        return secondFolder.File("Documents");
    };
    parts.runningInstanceWait = std::chrono::milliseconds(300);
    std::string seen;
    {
        ProgramSession second;
        bool started = true;
        wxTEST_DIALOG(started = second.Start(parts, runtime.File("quillpost")), WarningBoxAnswer(&seen));
        EXPECT_FALSE(started);
        EXPECT_FALSE(second.BroughtRunningInstanceForward());
        EXPECT_EQ(second.Composer(), nullptr);
    }
    EXPECT_EQ(seen, "Quillpost|The program is running. There's only one instance at the same time.|warning");
    EXPECT_FALSE(builtAnything);
    EXPECT_EQ(ReadFileBytes(settings), "REGEDIT4\r\n");
    EXPECT_FALSE(std::filesystem::exists(secondFolder.Path() / "Documents"));

    // Once the first program has ended, a start works normally.
    first.Stop();
    TempDir store;
    ProgramSession third;
    EXPECT_TRUE(third.Start(PartsIn(store), runtime.File("quillpost")));
    ASSERT_NE(third.Composer(), nullptr);
    EXPECT_TRUE(third.Composer()->IsShown());
}

TEST(ProgramStartup, AStartWithoutAMarkerRunsAndSaysSoOnStandardError) {
    TempDir runtime;
    const std::string open = runtime.File("open");
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    TempDir store;
    ProgramSession session;
    testing::internal::CaptureStderr();
    const bool started = session.Start(PartsIn(store), open);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    EXPECT_NE(said.find("quillpost: " + open +
                        " is not a private folder of the user's own; running without the one-instance lock"),
              std::string::npos)
        << said;
}

TEST(ProgramStartup, SettingsOthersCanChangeAreNotUsedAndTheUserIsTold) {
    TempDir runtime;
    TempDir store;
    const std::string settings = store.Write("settings.reg",
                                             "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quillpost\\Options]\r\n"
                                             "\"MailFrom\"=\"planted@attacker.test\"\r\n");
    ASSERT_EQ(::chmod(settings.c_str(), 0666), 0);
    std::string seen;
    ProgramSession session;
    bool started = false;
    wxTEST_DIALOG(started = session.Start(PartsIn(store), runtime.File("quillpost")), WarningBoxAnswer(&seen));
    ASSERT_TRUE(started);
    EXPECT_EQ(seen, "Quillpost|" + settings +
                        " can be changed by other users (mode 0666), so Quillpost does not read it. Remove it, or, "
                        "if you trust what it holds, make it private (chmod 600).|warning");
    EXPECT_EQ(session.Composer()->Fields().mailFrom, "");
}

TEST(ProgramStartup, AStartRemovesWhatKilledWritesLeft) {
    TempDir runtime;
    TempDir store;
    const std::string half = store.Write("settings.reg.Qx7Lp2", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Softw");
    const std::string fresh = store.Write("settings.reg.Rt5Mn8", "REGEDIT4\r\n");
    const std::string copy = store.Write("settings.reg.backup", "REGEDIT4\r\n");
    const std::filesystem::file_time_type old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(half, old);
    std::filesystem::last_write_time(copy, old);
    ProgramSession session;
    ASSERT_TRUE(session.Start(PartsIn(store), runtime.File("quillpost")));
    EXPECT_FALSE(std::filesystem::exists(half));
    // Perhaps in the making, and a copy the user made.
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(copy));
}

TEST(ProgramStartup, FirstStartShowsTheHelpAndClosingTheComposerClosesEverything) {
    TempDir folder;
    // GTK writes its criticals to the standard error itself, past any log handler.
    testing::internal::CaptureStderr();
    ProgramParts parts;
    parts.makeShell = [] { return std::make_unique<DesktopShell>(InstalledHelpBook()); };
    parts.makeStore = [&] {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(folder.File("key")));
        return std::make_unique<SettingsStore>(folder.File("settings.reg"),
                                               std::make_shared<SecretProtector>(std::move(keys)));
    };
    parts.documentsFolder = [&] { return folder.File("Documents"); };
    ProgramSession session;
    ASSERT_TRUE(session.Start(parts, folder.Path().string()));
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
    // Every window of the first start laid out without a complaint of GTK's.
    for (wxWindow* window : wxTopLevelWindows) ShowAndSettle(window);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("Gtk-CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;

    session.Composer()->Close();
    for (int i = 0; i < 50 && !open().empty(); ++i) PumpEvents();
    // Nothing is left open, so the program's event loop ends.
    EXPECT_EQ(open(), std::vector<std::string>{});
    EXPECT_EQ(session.Composer(), nullptr);
}

}  // namespace
}  // namespace quillpost::test
