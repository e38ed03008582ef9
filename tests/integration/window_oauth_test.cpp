// The real composer signs in with OAuth 2.0 and sends through a server that
// takes only bearer tokens: Options, Sign-in "OAuth 2.0 (custom)", "Sign
// in..." opens the browser (a test browser that follows the provider's
// redirect back to the loopback port), the record shows the signed-in
// address, and Send Email delivers. Started by tests/integration/oauth_window_test.py,
// which runs the test identity provider and the SMTP server and gives them in
// the environment.
#include <curl/curl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/ui/send_email.h"
#include "delivery/ui/send_log_window.h"
#include "options/ui/options_dialog.h"
#include "options/ui/sign_in_dialog.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/expect_dialog.h"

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

void Fire(wxWindow* dialog, int id, wxEventType type, int value = 0) {
    wxWindow* control = dialog->FindWindow(id);
    if (!control) throw TestDialogFailure("no control " + std::to_string(id));
    wxCommandEvent event(type, id);
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxWindow* dialog, int id, int position) {
    Find<wxChoice>(dialog, id)->SetSelection(position);
    Fire(dialog, id, wxEVT_CHOICE, position);
}

// What a browser does with the sign-in page: follows the provider's redirect
// to the loopback address and reads the page shown there.
std::string FollowInTestBrowser(const std::string& url, const std::string& caFile, long& status) {
    std::string page;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
            static_cast<std::string*>(into)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return page;
}

class WindowOAuth : public CreateEmailTest {};

TEST_F(WindowOAuth, SignInThroughTheBrowserThenSendWithTheToken) {
    const std::string port = Environment("QUILLPOST_E2E_PORT");
    if (port.empty()) GTEST_SKIP() << "run by tests/integration/oauth_window_test.py";
    const std::string provider = Environment("QUILLPOST_E2E_PROVIDER");
    const std::string user = Environment("QUILLPOST_E2E_USER");

    Open();
    wxTEST_DIALOG(
        Click(kIdOptions), ExpectDialog<OptionsDialog>([&](OptionsDialog* dialog) {
            Choose(dialog, 1034, 0);  // my own server
            Choose(dialog, 1033, static_cast<int>(ConnectionSecurity::StartTls));
            Find<wxComboBox>(dialog, 1137)->SetValue("127.0.0.1");
            Find<wxComboBox>(dialog, 1036)->SetValue(port);
            Find<wxCheckBox>(dialog, 1132)->SetValue(true);
            Fire(dialog, 1132, wxEVT_CHECKBOX, 1);
            Find<wxComboBox>(dialog, 1040)->SetValue(user);
            Choose(dialog, 1044, static_cast<int>(SignInMethod::Custom));
            EXPECT_FALSE(Find<wxTextCtrl>(dialog, 1038)->IsShown()) << "the password gives way to the sign-in";
            EXPECT_TRUE(Find<wxButton>(dialog, 1045)->IsShown());
            EXPECT_EQ(Find<wxStaticText>(dialog, 1046)->GetLabel(), "Not signed in");

            wxTEST_DIALOG(
                Fire(dialog, 1045, wxEVT_BUTTON), ExpectDialog<SignInDialog>([&](SignInDialog* signIn) {
                    Find<wxTextCtrl>(signIn, 1101)->SetValue(Environment("QUILLPOST_E2E_CLIENT_ID"));
                    Find<wxTextCtrl>(signIn, 1104)->SetValue(provider + "/authorize");
                    Find<wxTextCtrl>(signIn, 1105)->SetValue(provider + "/token");
                    Find<wxTextCtrl>(signIn, 1106)->SetValue("https://mail.test/SMTP.Send offline_access");
                    Fire(signIn, 1108, wxEVT_BUTTON);
                    // The browser is opened with the provider's page.
                    std::string url;
                    for (auto deadline = std::chrono::steady_clock::now() + 20s;
                         url.empty() && std::chrono::steady_clock::now() < deadline;) {
                        PumpEvents();
                        for (const std::string& effect : shell_.effects)
                            if (effect.rfind("open " + provider + "/authorize?", 0) == 0)
                                url = effect.substr(5, effect.rfind(' ') - 5);
                        std::this_thread::sleep_for(5ms);
                    }
                    if (url.empty()) throw TestDialogFailure("the browser was not opened");
                    long status = 0;
                    std::string page;
                    std::thread browser([&] { page = FollowInTestBrowser(url, Environment("SSL_CERT_FILE"), status); });
                    for (auto deadline = std::chrono::steady_clock::now() + 30s;
                         signIn->Running() && std::chrono::steady_clock::now() < deadline;) {
                        PumpEvents();
                        std::this_thread::sleep_for(5ms);
                    }
                    browser.join();
                    PumpEvents();
                    EXPECT_EQ(status, 200);
                    EXPECT_NE(page.find("return to Quillpost"), std::string::npos) << page;
                    EXPECT_TRUE(signIn->SignedIn()) << signIn->Status().utf8_string();
                    return signIn->SignedIn() ? wxID_OK : wxID_CANCEL;
                }));
            EXPECT_EQ(Find<wxStaticText>(dialog, 1046)->GetLabel().utf8_string(), "Signed in as " + user);
            EXPECT_EQ(Find<wxButton>(dialog, 1045)->GetLabel(), "Sign o&ut");
            Fire(dialog, wxID_OK, wxEVT_BUTTON);
            return wxID_OK;
        }));
    composer_->Saver().WaitUntilIdle();
    const SmtpAccount& account = composer_->Options().ActiveAccount();
    ASSERT_EQ(account.srvSignIn, SignInMethod::Custom);

    SetText(kIdSourceFile, Environment("QUILLPOST_E2E_PAGE"));
    SetText(kIdSubject, "Signed in");
    SetText(kIdFrom, user);
    SetText(kIdTo, "one@x.test, two@x.test");
    Click(kIdSendEmail);
    SendLogWindow* log = composer_->SendEmail().LogWindow();
    ASSERT_NE(log, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The status shows the progress meanwhile; the button reads "Close" once the send is over.
    while (log->FindWindow(1131)->GetLabel() != "Close" && std::chrono::steady_clock::now() < deadline) {
        PumpEvents();
        std::this_thread::sleep_for(5ms);
    }
    const wxString text = log->LogText();
    EXPECT_EQ(log->StatusText(), "Sending email...OK") << text;
    EXPECT_NE(text.find("<<< AUTH OAUTHBEARER ********"), wxString::npos) << text;
}

}  // namespace
}  // namespace quillpost::test
