#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "oauth/grant_store.h"
#include "options/ui/options_dialog.h"
#include "platform/secret_protection.h"
#include "tests/support/temp_dir.h"
#include "platform/program_settings.h"
#include "tests/ui_support/gtk_keys.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost {
namespace {

constexpr int kChooser = 1034, kHint = 1039, kServer = 1137, kPort = 1036, kSecurity = 1033, kAuth = 1132,
              kAccount = 1040, kPassword = 1038, kSentLabel = 1041;
enum Position { kOwn, kYahoo, kGmail, kRelay, kSeparator, kLink };
enum SecurityPosition { kNone, kTls, kStartTls };

constexpr std::time_t kStart = 1'700'000'004;

class OptionsDialogTest : public ::testing::Test {
protected:
    const BuiltInServers& servers_ = BuiltInServers::Installed();
    MailOptions options_ = DefaultMailOptions(servers_, kStart);
    std::vector<std::string> opened_;
    std::unique_ptr<OptionsDialog> dialog_;

    void SetUp() override { ASSERT_FALSE(servers_.relayAccounts.empty()); }
    void TearDown() override {
        dialog_.reset();
        test::PumpEvents();
    }

    OptionsDialog& Open() {
        dialog_ = std::make_unique<OptionsDialog>(
            nullptr, options_, "/home/u/Documents/Quillpost/SentEmails.txt",
            [this](const std::string& address) { opened_.push_back(address); }, servers_);
        test::ShowAndSettle(dialog_.get());
        return *dialog_;
    }

    template <typename Control>
    Control* Get(int id) {
        auto* control = wxDynamicCast(dialog_->FindWindow(id), Control);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    std::string Value(int id) { return Get<wxComboBox>(id)->GetValue().utf8_string(); }
    // Wrapped labels read as one line.
    std::string Label(int id) {
        std::string text = Get<wxStaticText>(id)->GetLabel().utf8_string();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
    bool Ticked(int id) { return Get<wxCheckBox>(id)->GetValue(); }
    int Selected() { return Get<wxChoice>(kChooser)->GetSelection(); }
    int Security() { return Get<wxChoice>(kSecurity)->GetSelection(); }
    std::vector<std::string> Items(int id) {
        std::vector<std::string> items;
        for (const wxString& item : Get<wxComboBox>(id)->GetStrings()) {
            items.push_back(item.utf8_string());
        }
        return items;
    }

    void Choose(int position) {
        auto* chooser = Get<wxChoice>(kChooser);
        chooser->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, kChooser);
        event.SetEventObject(chooser);
        event.SetInt(position);
        chooser->GetEventHandler()->ProcessEvent(event);
    }
    void ChooseSecurity(int position) {
        auto* choice = Get<wxChoice>(kSecurity);
        choice->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, kSecurity);
        event.SetEventObject(choice);
        event.SetInt(position);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    void Type(int id, const char* text) {
        wxWindow* window = dialog_->FindWindow(id);
        if (auto* combo = wxDynamicCast(window, wxComboBox)) return combo->SetValue(text);
        auto* edit = wxDynamicCast(window, wxTextCtrl);
        ASSERT_NE(edit, nullptr) << id;
        edit->SetValue(text);
    }
    void Click(int checkBoxId) {
        auto* box = Get<wxCheckBox>(checkBoxId);
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, checkBoxId);
        event.SetEventObject(box);
        event.SetInt(box->GetValue());
        box->GetEventHandler()->ProcessEvent(event);
    }
    void PressOk() {
        wxWindow* ok = dialog_->FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
        event.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(dialog_->GetReturnCode(), wxID_OK);
    }
};

TEST_F(OptionsDialogTest, OpensOnTheRelayWithItsDefaults) {
    Open();
    EXPECT_EQ(Selected(), kRelay);
    EXPECT_EQ(Get<wxChoice>(kChooser)->GetCount(), 6u);
    EXPECT_EQ(Get<wxChoice>(kChooser)->GetString(kSeparator), "----------------------------");
    EXPECT_EQ(Value(kServer), servers_.relayServer);
    EXPECT_EQ(Value(kPort), "25");
    EXPECT_TRUE(Ticked(kAuth));
    EXPECT_EQ(Security(), kNone);
    auto* security = Get<wxChoice>(kSecurity);
    ASSERT_EQ(security->GetCount(), 3u);
    EXPECT_EQ(security->GetString(kNone), "None");
    EXPECT_EQ(security->GetString(kTls), "SSL/TLS");
    EXPECT_EQ(security->GetString(kStartTls), "STARTTLS");
    EXPECT_EQ(Value(kAccount), servers_.relayAccounts[kStart % 9]);
    EXPECT_EQ(Items(kAccount), servers_.relayAccounts);
    EXPECT_EQ(Get<wxTextCtrl>(kPassword)->GetValue().utf8_string(), servers_.relayPassword);
    EXPECT_TRUE(Get<wxTextCtrl>(kPassword)->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(Items(kPort), (std::vector<std::string>{"25", "465", "587"}));
    EXPECT_EQ(Label(kHint),
              "The mail server is for testing the program. Please do not send bulk email "
              "(greater than 50 emails) via the server.");
    EXPECT_EQ(Label(kSentLabel),
              "* Successfully sent email addresses are saved at: "
              "/home/u/Documents/Quillpost/SentEmails.txt");
}

TEST_F(OptionsDialogTest, ChoosingAPresetShowsItsRecordAndLists) {
    Open();
    Choose(kGmail);
    EXPECT_EQ(Value(kServer), servers_.gmailServer);
    EXPECT_EQ(Items(kServer), std::vector<std::string>{servers_.gmailServer});
    EXPECT_EQ(Value(kPort), "465");
    EXPECT_TRUE(Ticked(kAuth));
    EXPECT_EQ(Security(), kTls);
    EXPECT_EQ(Value(kAccount), servers_.gmailAddressSuffix);
    EXPECT_TRUE(Items(kAccount).empty());
    EXPECT_NE(Label(kHint).find(servers_.gmailAddressSuffix), std::string::npos);

    Choose(kYahoo);
    EXPECT_EQ(Items(kServer), servers_.yahooServers);
    EXPECT_NE(Label(kHint).find("@yahoo.com"), std::string::npos);

    Choose(kOwn);
    EXPECT_EQ(Value(kServer), "");
    EXPECT_TRUE(Items(kServer).empty());
    EXPECT_EQ(Value(kPort), "25");
    EXPECT_FALSE(Ticked(kAuth));
    EXPECT_EQ(Security(), kNone);
    EXPECT_FALSE(Get<wxComboBox>(kAccount)->IsEnabled());
    EXPECT_FALSE(Get<wxTextCtrl>(kPassword)->IsEnabled());
    EXPECT_EQ(Label(kHint), "");
    EXPECT_EQ(Items(kPort), (std::vector<std::string>{"25", "465", "587"}));
}

TEST_F(OptionsDialogTest, SeparatorAndLinkGoBackToThePreviousPresetAsShown) {
    Open();
    Choose(kGmail);
    Type(kServer, "edited.example");  // not stored yet
    Choose(kSeparator);
    EXPECT_EQ(Selected(), kGmail);
    EXPECT_EQ(Value(kServer), "edited.example");
    EXPECT_TRUE(opened_.empty());

    Choose(kLink);
    EXPECT_EQ(Selected(), kGmail);
    EXPECT_EQ(Value(kServer), "edited.example");
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], ProgramSettings::Installed().Value("free_account_page"));
    EXPECT_FALSE(opened_[0].empty());

    PressOk();
    EXPECT_EQ(dialog_->Options().smtpServerOptions, SmtpPreset::Gmail);
    EXPECT_EQ(dialog_->Options().Account(SmtpPreset::Gmail).smtpServer, "edited.example");
}

TEST_F(OptionsDialogTest, EditsOfEveryVisitedPresetAreKeptOnOk) {
    Open();
    Choose(kGmail);
    Type(kServer, "smtp.edited.example");
    Choose(kYahoo);
    Type(kAccount, "yahoo-user");
    Choose(kGmail);
    EXPECT_EQ(Value(kServer), "smtp.edited.example");
    PressOk();
    const MailOptions& result = dialog_->Options();
    EXPECT_EQ(result.smtpServerOptions, SmtpPreset::Gmail);
    EXPECT_EQ(result.Account(SmtpPreset::Gmail).smtpServer, "smtp.edited.example");
    EXPECT_EQ(result.Account(SmtpPreset::Yahoo).authName, "yahoo-user");
    EXPECT_EQ(result.Account(SmtpPreset::Quillpost), options_.Account(SmtpPreset::Quillpost));
}

TEST_F(OptionsDialogTest, PortTextsAreReadAsLeadingDigits) {
    const struct {
        const char* typed;
        int32_t stored;
    } cases[] = {{"abc", 0}, {"", 0}, {"  587x", 587}, {"  587", 587}, {"+465", 465}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Open();
        Choose(kOwn);
        Type(kPort, c.typed);
        PressOk();
        EXPECT_EQ(dialog_->Options().Account(SmtpPreset::Own).smtpPort, c.stored);
    }
}

TEST_F(OptionsDialogTest, ClearingAuthenticationDisablesButKeepsTheAccount) {
    Open();
    Choose(kGmail);
    Type(kAccount, "someone@gmail.com");
    Type(kPassword, "secret");
    Click(kAuth);
    EXPECT_FALSE(Get<wxComboBox>(kAccount)->IsEnabled());
    EXPECT_FALSE(Get<wxTextCtrl>(kPassword)->IsEnabled());
    EXPECT_EQ(Value(kAccount), "someone@gmail.com");
    ChooseSecurity(kNone);
    PressOk();
    const SmtpAccount& gmail = dialog_->Options().Account(SmtpPreset::Gmail);
    EXPECT_EQ(gmail.srvReqAuth, 0);
    EXPECT_EQ(gmail.srvReqSsl, 0);
    EXPECT_EQ(gmail.authName, "someone@gmail.com");
    EXPECT_EQ(gmail.authPass, "secret");

    Open();
    Choose(kOwn);
    Get<wxCheckBox>(kAuth)->SetFocus();
    Click(kAuth);
    EXPECT_TRUE(Get<wxComboBox>(kAccount)->IsEnabled());
    EXPECT_TRUE(Get<wxTextCtrl>(kPassword)->IsEnabled());
    test::PumpEvents();
    EXPECT_EQ(wxWindow::FindFocus(), Get<wxComboBox>(kAccount));
}

TEST_F(OptionsDialogTest, PortFollowsTheSecurityUnlessTypedAndOkStoresTheChoice) {
    struct Step {
        const char* typed;  // nullptr: the port as shown
        int security;
        const char* port;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        ConnectionSecurity stored;
    } cases[] = {
        {"standard ports",
         {{nullptr, kStartTls, "587"}, {nullptr, kTls, "465"}, {nullptr, kNone, "25"}, {nullptr, kStartTls, "587"}},
         ConnectionSecurity::StartTls},
        {"a port of the user's own", {{"2525", kStartTls, "2525"}, {nullptr, kTls, "2525"}}, ConnectionSecurity::Tls},
        {"an empty port", {{"", kTls, "465"}}, ConnectionSecurity::Tls},
        {"another mode's port typed", {{"465", kStartTls, "465"}}, ConnectionSecurity::StartTls},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Open();
        Choose(kOwn);
        for (const Step& step : test.steps) {
            if (step.typed) Type(kPort, step.typed);
            ChooseSecurity(step.security);
            EXPECT_EQ(Value(kPort), step.port);
        }
        PressOk();
        const SmtpAccount& own = dialog_->Options().Account(SmtpPreset::Own);
        EXPECT_EQ(own.Security(), test.stored);
        EXPECT_EQ(own.srvReqSsl, test.stored == ConnectionSecurity::None ? 0 : 1);
        EXPECT_EQ(own.srvReqStartTls, test.stored == ConnectionSecurity::StartTls ? 1 : 0);
    }

    // A stored STARTTLS server opens as one, and switching presets keeps each one's choice.
    options_.Account(SmtpPreset::Own).SetSecurity(ConnectionSecurity::StartTls);
    options_.Account(SmtpPreset::Own).smtpPort = 587;
    options_.smtpServerOptions = SmtpPreset::Own;
    Open();
    EXPECT_EQ(Security(), kStartTls);
    Choose(kGmail);
    EXPECT_EQ(Security(), kTls);
    Choose(kOwn);
    EXPECT_EQ(Security(), kStartTls);
    EXPECT_EQ(Value(kPort), "587");
}

TEST_F(OptionsDialogTest, StoredPresetOutOfRangeSelectsNothingAndIsKept) {
    options_.smtpServerOptions = static_cast<SmtpPreset>(7);
    Open();
    EXPECT_EQ(Selected(), wxNOT_FOUND);
    EXPECT_EQ(Value(kServer), "");
    EXPECT_TRUE(Items(kServer).empty());
    EXPECT_EQ(Value(kAccount), "");
    EXPECT_TRUE(Items(kAccount).empty());
    Choose(kSeparator);  // there is no previous entry to go back to
    EXPECT_EQ(Selected(), wxNOT_FOUND);
    PressOk();
    EXPECT_EQ(dialog_->Options().smtpServerOptions, static_cast<SmtpPreset>(7));
    EXPECT_EQ(dialog_->Options().accounts, options_.accounts);
}

TEST_F(OptionsDialogTest, OkTakesTheSwitchesFromTheirBoxes) {
    options_.skipInvalidEmails = 0;
    Open();
    EXPECT_FALSE(Ticked(1024));
    EXPECT_TRUE(Ticked(1021));
    Click(1021);
    Click(1023);
    Click(1022);
    Click(1024);
    EXPECT_FALSE(Ticked(1026));  // the text alternative is off by default
    Click(1026);
    EXPECT_FALSE(Ticked(1027));  // and scripts stay in
    Click(1027);
    PressOk();
    const MailOptions& result = dialog_->Options();
    EXPECT_EQ(result.browseOutputFolder, 0);
    EXPECT_EQ(result.openEml, 0);
    EXPECT_EQ(result.skipLastSentEmails, 0);
    EXPECT_EQ(result.skipInvalidEmails, 1);
    EXPECT_EQ(result.textAlternative, 1);
    EXPECT_EQ(result.leaveOutScripts, 1);
}

// The waits of a send: shown as stored, taken as typed within their ranges.
TEST_F(OptionsDialogTest, PauseAndTimeoutAreTakenAsTypedWithinTheirRanges) {
    const struct {
        const char* pause;
        const char* timeout;
        int32_t storedPause;
        int32_t storedTimeout;
    } cases[] = {
        {"0", "15", 0, 15},        {"10 s", "120", 10, 120},  {"", "1", 0, 5},
        {"-4", "999999", 0, 3600}, {"99999", "abc", 3600, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause);
        Open();
        EXPECT_EQ(Get<wxTextCtrl>(1048)->GetValue(), "3");
        EXPECT_EQ(Get<wxTextCtrl>(1049)->GetValue(), "60");
        Get<wxTextCtrl>(1048)->SetValue(c.pause);
        Get<wxTextCtrl>(1049)->SetValue(c.timeout);
        PressOk();
        EXPECT_EQ(dialog_->Options().sendPause, c.storedPause);
        EXPECT_EQ(dialog_->Options().serverTimeout, c.storedTimeout);
        const SessionTiming timing = SessionTimingFor(dialog_->Options());
        EXPECT_EQ(timing.batchPause, std::chrono::seconds(c.storedPause));
        EXPECT_EQ(timing.replyTimeout, std::chrono::seconds(c.storedTimeout));
        EXPECT_EQ(timing.connectTimeout, std::chrono::seconds(c.storedTimeout));
        EXPECT_EQ(timing.finalReplyTimeout, std::chrono::seconds(2 * c.storedTimeout));
    }
}

TEST_F(OptionsDialogTest, EnterConfirmsFromTheChooserInsteadOfOpeningItsList) {
    Open();
    Choose(kGmail);
    auto* chooser = Get<wxChoice>(kChooser);
    chooser->SetFocus();
    test::PumpEvents();
    test::SimulateKeys(chooser, {GDK_KEY_Return});
    EXPECT_TRUE(test::WaitUntil([&] { return !dialog_->IsShown(); })) << "Enter did not confirm";
    EXPECT_EQ(dialog_->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog_->Options().smtpServerOptions, SmtpPreset::Gmail);
}

TEST_F(OptionsDialogTest, OAuthSignInTakesThePasswordsPlaceAndSignOutForgetsTheGrant) {
    // The grants live in the user's settings: here a folder of the test's own.
    test::TempDir home;
    setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(home.File("key")));
    const GrantStore grants(SettingsHive(SettingsHive::DefaultLocation()),
                            std::make_shared<SecretProtector>(std::move(keys)));
    StoredGrant grant;
    grant.client.kind = OAuthProviderKind::Microsoft;
    grant.client.clientId = "app";
    grant.refreshToken = "refresh";
    ASSERT_TRUE(grants.Save("ann@contoso.com", grant));

    constexpr int kSignInMethod = 1044, kSignIn = 1045, kSignedIn = 1046;
    Open();
    Choose(kOwn);
    EXPECT_EQ(Get<wxChoice>(kSignInMethod)->GetSelection(), 0)
        << "a record without the value signs in with its password";
    EXPECT_TRUE(Get<wxTextCtrl>(kPassword)->IsShown());
    EXPECT_FALSE(dialog_->FindWindow(kSignIn)->IsShown());
    if (!Ticked(kAuth)) Click(kAuth);
    Type(kAccount, "ann@contoso.com");
    Type(kPassword, "kept");
    auto* method = Get<wxChoice>(kSignInMethod);
    method->SetSelection(static_cast<int>(SignInMethod::Microsoft));
    wxCommandEvent chosen(wxEVT_CHOICE, kSignInMethod);
    chosen.SetEventObject(method);
    method->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_FALSE(Get<wxTextCtrl>(kPassword)->IsShown());
    EXPECT_TRUE(dialog_->FindWindow(kSignIn)->IsShown());
    EXPECT_EQ(Label(kSignedIn), "Signed in as ann@contoso.com");
    EXPECT_EQ(dialog_->FindWindow(kSignIn)->GetLabel(), "Sign o&ut");
    Type(kAccount, "bob@contoso.com");
    EXPECT_EQ(Label(kSignedIn), "Not signed in");
    Type(kAccount, "ann@contoso.com");

    wxCommandEvent signOut(wxEVT_BUTTON, kSignIn);
    signOut.SetEventObject(dialog_->FindWindow(kSignIn));
    dialog_->FindWindow(kSignIn)->GetEventHandler()->ProcessEvent(signOut);
    EXPECT_EQ(Label(kSignedIn), "Not signed in");
    EXPECT_FALSE(grants.IsSignedIn("ann@contoso.com"));
    OAuthClient kept;
    EXPECT_TRUE(grants.LoadClient("ann@contoso.com", kept)) << "signing out keeps the provider's settings";
    EXPECT_EQ(kept.clientId, "app");

    PressOk();
    const SmtpAccount& own = dialog_->Options().Account(SmtpPreset::Own);
    EXPECT_EQ(own.srvSignIn, SignInMethod::Microsoft);
    EXPECT_TRUE(own.UsesOAuth());
    EXPECT_EQ(own.authPass, "kept") << "the password stays stored for a switch back";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace quillpost
