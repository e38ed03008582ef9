// The real composer sends to the private Postfix of the integration tests:
// the account is typed into Options (implicit TLS, AUTH LOGIN), stored, read
// back by a new composer, and that composer sends the message with its
// pictures and attachment to every recipient. Started by
// tests/integration/window_send_test.sh, which gives the server and the
// fields in the environment and reads the mailboxes back.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/ui/send_email.h"
#include "delivery/ui/send_log_window.h"
#include "options/ui/options_dialog.h"
#include "tests/ui_support/create_email_fixture.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

template <typename Control>
Control* Find(wxWindow* window, int id) {
    auto* control = wxDynamicCast(window->FindWindow(id), Control);
    if (!control) throw TestDialogFailure("no control " + std::to_string(id));
    return control;
}

void Tick(wxWindow* dialog, int id, bool ticked) {
    auto* box = Find<wxCheckBox>(dialog, id);
    if (box->GetValue() == ticked) return;
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(ticked);
    box->GetEventHandler()->ProcessEvent(event);
}

class WindowSend : public CreateEmailTest {};

TEST_F(WindowSend, ThroughPostfixWithTheAccountStoredByOptions) {
    const std::string port = Environment("QUILLPOST_E2E_PORT");
    if (port.empty()) GTEST_SKIP() << "run by tests/integration/window_send_test.sh";
    const std::string password = ReadFileBytes(Environment("QUILLPOST_E2E_PASSWORD_FILE"));
    const std::string folder = Environment("QUILLPOST_E2E_SOURCE");

    Open();
    wxTEST_DIALOG(Click(kIdOptions), ExpectDialog<OptionsDialog>([&](OptionsDialog* dialog) {
                      auto* chooser = Find<wxChoice>(dialog, 1034);
                      for (unsigned position = 0; position < chooser->GetCount(); ++position) {
                          if (reinterpret_cast<intptr_t>(chooser->GetClientData(position)) != 0) continue;
                          chooser->SetSelection(static_cast<int>(position));
                          wxCommandEvent event(wxEVT_CHOICE, 1034);
                          event.SetEventObject(chooser);
                          event.SetInt(static_cast<int>(position));
                          chooser->GetEventHandler()->ProcessEvent(event);
                      }
                      // TLS from the first byte, then the port (choosing the security may set its usual port).
                      auto* security = Find<wxChoice>(dialog, 1033);
                      security->SetSelection(static_cast<int>(ConnectionSecurity::Tls));
                      wxCommandEvent chosen(wxEVT_CHOICE, 1033);
                      chosen.SetEventObject(security);
                      chosen.SetInt(security->GetSelection());
                      security->GetEventHandler()->ProcessEvent(chosen);
                      Find<wxComboBox>(dialog, 1137)->SetValue("127.0.0.1");
                      Find<wxComboBox>(dialog, 1036)->SetValue(port);
                      Tick(dialog, 1132, true);
                      Find<wxComboBox>(dialog, 1040)->SetValue("sender");
                      Find<wxTextCtrl>(dialog, 1038)->SetValue(wxString::FromUTF8(password));
                      Tick(dialog, 1022, true);
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      ok.SetEventObject(dialog->FindWindow(wxID_OK));
                      dialog->GetEventHandler()->ProcessEvent(ok);
                      return wxID_OK;
                  }));
    composer_->Saver().WaitUntilIdle();
    composer_->Destroy();
    composer_ = nullptr;
    PumpEvents();

    // A new window reads the account, its password unsealed, from the settings.
    Open();
    const SmtpAccount& account = composer_->Options().ActiveAccount();
    ASSERT_EQ(account.smtpServer, "127.0.0.1");
    ASSERT_EQ(account.Security(), ConnectionSecurity::Tls);
    ASSERT_EQ(account.authPass, password);
    ASSERT_NE(ReadFileBytes(folder_.File("settings.reg")).find("AuthPass"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(folder_.File("settings.reg")).find(password), std::string::npos);

    SetText(kIdSourceFile, folder + "/newsletter.html");
    SetText(kIdSubject, "Spring news");
    SetText(kIdFrom, "Quillpost Test <Sender@Quillpost.test>, second@quillpost.test");
    SetText(kIdTo, ReadFileBytes(Environment("QUILLPOST_E2E_TO")));
    SetText(kIdCc, ReadFileBytes(Environment("QUILLPOST_E2E_CC")));
    SetText(kIdBcc, ReadFileBytes(Environment("QUILLPOST_E2E_BCC")));
    composer_->OnDropFiles({folder + "/prices.bin"}, true);

    Click(kIdSendEmail);
    SendLogWindow* log = composer_->SendEmail().LogWindow();
    ASSERT_NE(log, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    // The status shows the progress meanwhile; the button reads "Close" once the send is over.
    while (log->FindWindow(1131)->GetLabel() != "Close" && std::chrono::steady_clock::now() < deadline) {
        PumpEvents();
        std::this_thread::sleep_for(5ms);
    }
    const wxString text = log->LogText();
    EXPECT_EQ(log->StatusText(), "Sending email...OK") << text;
    EXPECT_TRUE(text.EndsWith("\nSent email successfully.\n")) << text;
    // Three transactions over one connection: the later two after RSET.
    auto count = [&text](const char* line) {
        size_t found = 0;
        for (size_t at = text.find(line); at != wxString::npos; at = text.find(line, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count("<<< Connecting to "), 1u);
    EXPECT_EQ(count("<<< RSET"), 2u);
    EXPECT_FALSE(text.Contains(wxString::FromUTF8(password)));
    EXPECT_FALSE(composer_->IsEnabled());
    ClickButton(log, 1131);
    PumpEvents();
    EXPECT_TRUE(composer_->IsEnabled());
}

}  // namespace
}  // namespace quillpost::test
