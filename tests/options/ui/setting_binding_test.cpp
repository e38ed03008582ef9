#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textentry.h>

#include <memory>
#include <span>
#include <string>

#include "options/option_settings.h"
#include "options/ui/options_dialog.h"
#include "options/ui/setting_binding.h"
#include "tests/support/setting_samples.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost {
namespace {

// What the setting's control shows, read through the control's own class.
template <typename Record>
std::string Shown(const Setting<Record>& setting, const wxWindow& dialog) {
    wxWindow* control = dialog.FindWindow(setting.control);
    if (auto* box = wxDynamicCast(control, wxCheckBox)) return box->GetValue() ? "1" : "0";
    if (auto* choice = wxDynamicCast(control, wxChoice)) return std::to_string(choice->GetSelection());
    if (auto* entry = dynamic_cast<wxTextEntry*>(control)) return entry->GetValue().utf8_string();
    return "(no control)";
}

template <typename Record>
std::string Held(const Setting<Record>& setting, const Record& record) {
    return setting.kind == SettingKind::Text ? record.*setting.text : std::to_string(setting.number(record));
}

// The user's change of the control to the value the record holds.
template <typename Record>
void Edit(const Setting<Record>& setting, const Record& record, wxWindow& dialog) {
    wxWindow* control = dialog.FindWindow(setting.control);
    if (auto* box = wxDynamicCast(control, wxCheckBox)) return box->SetValue(setting.number(record) != 0);
    if (auto* choice = wxDynamicCast(control, wxChoice)) return choice->SetSelection(static_cast<int>(setting.number(record)));
    if (auto* entry = dynamic_cast<wxTextEntry*>(control)) return entry->SetValue(wxString::FromUTF8(Held(setting, record)));
}

class OptionsBindingTest : public ::testing::Test {
protected:
    void TearDown() override {
        dialog_.reset();
        test::PumpEvents();
    }

    // The window on the user's own server: its record's controls are the ones shown.
    OptionsDialog& Open(const MailOptions& options) {
        dialog_ = std::make_unique<OptionsDialog>(nullptr, options, "/home/u/SentEmails.txt", [](const std::string&) {});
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

template <typename Record>
int ExpectControls(std::span<const Setting<Record>> settings, const wxWindow& dialog) {
    int bound = 0;
    for (const Setting<Record>& setting : settings) {
        if (setting.control == 0) continue;
        ++bound;
        EXPECT_NE(SettingControl(setting, dialog), nullptr)
            << setting.name << ": the window has no control " << setting.control << " of its kind";
    }
    return bound;
}

TEST_F(OptionsBindingTest, EverySettingWithAControlIsShownAndTakenBack) {
    MailOptions shown;
    shown.SmtpServerOptions = SmtpPreset::Own;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.control != 0) test::SetSample(setting, shown);
    }
    for (const Setting<SmtpAccount>& setting : kAccountSettings) test::SetSample(setting, shown.Account(SmtpPreset::Own));
    // The sign-in choice shows its method only with a login.
    ASSERT_TRUE(shown.Account(SmtpPreset::Own).SrvReqAuth);

    OptionsDialog& dialog = Open(shown);
    EXPECT_GT(ExpectControls<MailOptions>(kOptionSettings, dialog), 0);
    EXPECT_GT(ExpectControls<SmtpAccount>(kAccountSettings, dialog), 0);
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.control != 0) {
            EXPECT_EQ(Shown(setting, dialog), Held(setting, shown)) << setting.name;
        }
    }
    for (const Setting<SmtpAccount>& setting : kAccountSettings) {
        if (setting.control != 0) {
            EXPECT_EQ(Shown(setting, dialog), Held(setting, shown.Account(SmtpPreset::Own))) << setting.name;
        }
    }

    // Each control changed to a second value comes back in the option set on OK.
    MailOptions typed = shown;
    for (const Setting<MailOptions>& setting : kOptionSettings) {
        if (setting.control == 0) continue;
        test::SetSample(setting, typed, true);
        Edit(setting, typed, dialog);
    }
    SmtpAccount& account = typed.Account(SmtpPreset::Own);
    for (const Setting<SmtpAccount>& setting : kAccountSettings) {
        if (setting.control == 0) continue;
        test::SetSample(setting, account, true);
        Edit(setting, account, dialog);
    }
    PressOk();
    EXPECT_EQ(dialog.Options(), typed);
}

}  // namespace
}  // namespace quillpost
