#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "delivery/ui/send_log_window.h"
#include "options/ui/connection_test_command.h"
#include "options/ui/options_dialog.h"
#include "delivery/session_reaper.h"
#include "tests/support/scripted_smtp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost {
namespace {

using namespace std::chrono_literals;

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    EXPECT_TRUE(bound) << "no free loopback port";
    return ntohs(address.sin_port);
}

// The integration tests' private Postfix with its STARTTLS submission port,
// started once for these tests.
class PrivatePostfix {
public:
    PrivatePostfix() {
        if (geteuid() != 0 || access("/usr/sbin/postfix", X_OK) != 0) return;
        chmod(dir_.Path().c_str(), 0755);
        submission_ = FreePort();
        const std::string script = std::string(QUILLPOST_SOURCE_DIR) + "/tests/integration/mail_servers.sh";
        const std::string command = "bash -c '. \"" + script + "\" && make_test_ca \"" + dir_.File("ca") +
                                    "\" && start_postfix \"" + dir_.File("postfix") + "\" " +
                                    std::to_string(FreePort()) + " \"" + dir_.File("ca") + "\" " +
                                    std::to_string(submission_) + "' >/dev/null 2>&1";
        started_ = std::system(command.c_str()) == 0;
    }
    ~PrivatePostfix() {
        const std::string script = std::string(QUILLPOST_SOURCE_DIR) + "/tests/integration/mail_servers.sh";
        const std::string command =
            "bash -c '. \"" + script + "\" && stop_postfix \"" + dir_.File("postfix") + "\"' >/dev/null 2>&1";
        if (started_ && std::system(command.c_str()) != 0) {
            // Nothing more to do: the folder goes with the test.
        }
    }

    bool Started() const { return started_; }
    int Submission() const { return submission_; }
    std::string Ca() const { return dir_.File("ca/ca.pem"); }
    std::string Password() const { return test::ReadFileBytes(dir_.File("postfix/password")); }

private:
    test::TempDir dir_;
    int submission_ = 0;
    bool started_ = false;
};

class ConnectionTestWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { postfix = new PrivatePostfix(); }
    static void TearDownTestSuite() {
        delete postfix;
        postfix = nullptr;
    }
    void SetUp() override {
        if (!postfix->Started()) GTEST_SKIP() << "a private Postfix needs root and the postfix package";
        // The window trusts the system's roots; the test CA comes in that way.
        setenv("SSL_CERT_FILE", postfix->Ca().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        dialog_.reset();
        test::PumpEvents();
    }

    template <typename Control>
    Control* Get(int id) {
        auto* control = wxDynamicCast(dialog_->FindWindow(id), Control);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    void Command(int id, wxEventType type) {
        wxWindow* control = dialog_->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent event(type, id);
        event.SetEventObject(control);
        if (auto* choice = wxDynamicCast(control, wxChoice)) event.SetInt(choice->GetSelection());
        control->GetEventHandler()->ProcessEvent(event);
    }

    struct Shown {
        std::string log;
        std::string status;
    };
    // Fills the user's own server as typed and presses Test Connection; the log window once the test is over.
    Shown Test(const std::string& password) {
        MailOptions options = DefaultMailOptions(BuiltInServers::Installed(), 4);
        options.smtpServerOptions = SmtpPreset::Own;
        dialog_ = std::make_unique<OptionsDialog>(nullptr, options, "/tmp/SentEmails.txt", nullptr);
        test::ShowAndSettle(dialog_.get());
        Get<wxComboBox>(1137)->SetValue("127.0.0.1");
        Get<wxChoice>(1033)->SetSelection(static_cast<int>(ConnectionSecurity::StartTls));
        Command(1033, wxEVT_CHOICE);
        Get<wxComboBox>(1036)->SetValue(std::to_string(postfix->Submission()));
        Get<wxCheckBox>(1132)->SetValue(true);
        Command(1132, wxEVT_CHECKBOX);
        Get<wxComboBox>(1040)->SetValue("sender");
        Get<wxTextCtrl>(1038)->SetValue(wxString::FromUTF8(password));
        Command(1043, wxEVT_BUTTON);

        SendLogWindow* log = dialog_->ConnectionTest().LogWindow();
        EXPECT_NE(log, nullptr);
        if (!log) return {};
        EXPECT_FALSE(dialog_->IsEnabled());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (log->StatusText() == "Testing the connection..." && std::chrono::steady_clock::now() < deadline) {
            test::PumpEvents();
            wxMilliSleep(10);
        }
        test::PumpEvents();
        Shown shown{log->LogText().utf8_string(), log->StatusText().utf8_string()};
        // Close ends it all: the log window goes and the Options window takes input again.
        wxCommandEvent close(wxEVT_BUTTON, wxID_CANCEL);
        for (wxWindow* child : log->GetChildren())
            if (auto* button = wxDynamicCast(child, wxButton)) {
                close.SetId(button->GetId());
                close.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(close);
            }
        test::PumpEvents();
        EXPECT_EQ(dialog_->ConnectionTest().LogWindow(), nullptr);
        EXPECT_TRUE(dialog_->IsEnabled());
        return shown;
    }

    static PrivatePostfix* postfix;
    std::unique_ptr<OptionsDialog> dialog_;
};

PrivatePostfix* ConnectionTestWindow::postfix = nullptr;

TEST_F(ConnectionTestWindow, TestButtonAgainstTheSubmissionPortGivesTheVerdict) {
    const struct {
        const char* name;
        std::string password;
        std::string verdict;
        std::string status;
    } cases[] = {
        {"right password", postfix->Password(), "Test passed: the server accepts this login.",
         "Testing the connection...OK"},
        {"wrong password", "wrong", "Login failed: 535 5.7.8 Error: authentication failed",
         "Testing the connection...Failure"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Shown shown = Test(test.password);
        const std::string& log = shown.log;
        EXPECT_EQ(shown.status, test.status);
        EXPECT_NE(log.find("<<< STARTTLS\n"), std::string::npos) << log;
        EXPECT_NE(log.find("<<< TLS started (TLSv1."), std::string::npos) << log;
        EXPECT_NE(log.find("\n" + test.verdict), std::string::npos) << log;
        EXPECT_EQ(log.find(test.password), std::string::npos);
    }
}

// The Options window closed while its test runs, at moments around the
// verdict: nothing of the test reaches the window once it is gone (its post
// goes through the test's stop guard), and the test's thread is joined.
TEST(ConnectionTestClose, ClosingTheOptionsWindowDuringTheTestLeavesNothingBehind) {
    test::ScriptedSmtpServer server({});
    for (const auto wait : {0ms, 2ms, 5ms, 10ms, 20ms, 40ms}) {
        SCOPED_TRACE(wait.count());
        MailOptions options = DefaultMailOptions(BuiltInServers::Installed(), 4);
        options.smtpServerOptions = SmtpPreset::Own;
        auto dialog = std::make_unique<OptionsDialog>(nullptr, options, "/tmp/SentEmails.txt", nullptr);
        test::ShowAndSettle(dialog.get());
        wxDynamicCast(dialog->FindWindow(1137), wxComboBox)->SetValue("127.0.0.1");
        wxDynamicCast(dialog->FindWindow(1036), wxComboBox)->SetValue(std::to_string(server.Port()));
        wxCommandEvent click(wxEVT_BUTTON, 1043);
        click.SetEventObject(dialog->FindWindow(1043));
        dialog->FindWindow(1043)->GetEventHandler()->ProcessEvent(click);
        ASSERT_TRUE(dialog->ConnectionTest().Testing());
        std::this_thread::sleep_for(wait);
        dialog.reset();
        for (int i = 0; i < 5; ++i) {
            test::PumpEvents();
            std::this_thread::sleep_for(5ms);
        }
        JoinHandedSessions();
    }
    EXPECT_TRUE(server.WaitFor(
        [](const std::vector<test::ScriptedConnection>& seen) {
            for (const auto& connection : seen)
                if (!connection.ended) return false;
            return true;
        },
        5s));
}

}  // namespace
}  // namespace quillpost
