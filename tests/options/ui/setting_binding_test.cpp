#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "options/option_settings.h"
#include "options/ui/options_dialog.h"
#include "tests/support/setting_samples.h"
#include "tests/ui_support/setting_controls.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost {
namespace {

class OptionsBindingTest : public ::testing::Test {
protected:
    void TearDown() override {
        dialog_.reset();
        test::PumpEvents();
    }

    OptionsDialog& Open(const MailOptions& options) {
        dialog_ =
            std::make_unique<OptionsDialog>(nullptr, options, "/home/u/SentEmails.txt", [](const std::string&) {});
        test::ShowAndSettle(dialog_.get());
        return *dialog_;
    }
    void PressOk() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
        event.SetEventObject(dialog_->FindWindow(wxID_OK));
        dialog_->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(event);
        ASSERT_EQ(dialog_->GetReturnCode(), wxID_OK);
    }

    std::unique_ptr<OptionsDialog> dialog_;
};

TEST_F(OptionsBindingTest, EverySettingOfTheWindowIsShownAndTakenBack) {
    // On the user's own server, whose record the server controls show.
    MailOptions shown;
    shown.smtpServerOptions = SmtpPreset::Own;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.window == kOptionsWindow) test::SetSample(setting, shown);
    }
    for (const Setting<SmtpAccount>& setting : kAccountSettings)
        test::SetSample(setting, shown.Account(SmtpPreset::Own));
    // The sign-in choice shows its method only with a login.
    ASSERT_TRUE(shown.Account(SmtpPreset::Own).srvReqAuth);

    OptionsDialog& dialog = Open(shown);
    EXPECT_GT(test::ExpectShown<MailOptions>(kOptionSettings, kOptionsWindow, shown, dialog), 0);
    EXPECT_GT(test::ExpectShown<SmtpAccount>(kAccountSettings, kOptionsWindow, shown.Account(SmtpPreset::Own), dialog),
              0);

    // Each control changed to a second value comes back in the option set on OK.
    MailOptions typed = shown;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.window != kOptionsWindow) continue;
        test::SetSample(setting, typed, true);
        test::Edit(setting, typed, dialog);
    }
    SmtpAccount& account = typed.Account(SmtpPreset::Own);
    for (const Setting<SmtpAccount>& setting : kAccountSettings) {
        if (setting.window != kOptionsWindow) continue;
        test::SetSample(setting, account, true);
        test::Edit(setting, account, dialog);
    }
    PressOk();
    EXPECT_EQ(dialog.Options(), typed);
}

}  // namespace
}  // namespace quillpost
