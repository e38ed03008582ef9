#include <wx/choice.h>
#include <wx/combobox.h>

#include "options/ui/options_dialog.h"
#include "platform/program_settings.h"
#include "tests/ui_support/create_email_fixture.h"

namespace quillpost::test {
namespace {

void Choose(OptionsDialog* dialog, int position) {
    auto* chooser = wxDynamicCast(dialog->FindWindow(1034), wxChoice);
    chooser->SetSelection(position);
    wxCommandEvent choose(wxEVT_CHOICE, 1034);
    choose.SetEventObject(chooser);
    chooser->GetEventHandler()->ProcessEvent(choose);
}

class OptionsCommand : public CreateEmailTest {
protected:
    // The active preset as stored; -1 when nothing of the option group is.
    int StoredActivePreset() const {
        MessageFields fields;
        MailOptions options;
        options.smtpServerOptions = static_cast<SmtpPreset>(-1);
        Store().Load(fields, options);
        return static_cast<int>(options.smtpServerOptions);
    }
};

TEST_F(OptionsCommand, F5CancelAfterEditsChangesAndStoresNothing) {
    Open();
    const MailOptions before = composer_->Options();
    wxTEST_DIALOG(Menu(kIdOptions), ExpectDialog<OptionsDialog>([](OptionsDialog* dialog) {
                      Choose(dialog, 2);
                      wxDynamicCast(dialog->FindWindow(1137), wxComboBox)->SetValue("edited");
                      Choose(dialog, 1);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(composer_->Options(), before);
    composer_->Saver().WaitUntilIdle();
    EXPECT_EQ(StoredActivePreset(), -1);
}

TEST_F(OptionsCommand, ButtonOkCopiesBackAndStoresTheOptionGroup) {
    Open();
    SetText(kIdSubject, "kept in the window only");
    wxTEST_DIALOG(Click(kIdOptions), ExpectDialog<OptionsDialog>([](OptionsDialog* dialog) {
                      Choose(dialog, 2);
                      wxDynamicCast(dialog->FindWindow(1137), wxComboBox)->SetValue("edited");
                      Choose(dialog, 5);  // the link entry, then back to Gmail
                      ClickButton(dialog, wxID_OK);
                      return wxID_OK;
                  }));
    EXPECT_EQ(composer_->Options().smtpServerOptions, SmtpPreset::Gmail);
    EXPECT_EQ(composer_->Options().Account(SmtpPreset::Gmail).smtpServer, "edited");
    composer_->Saver().WaitUntilIdle();
    EXPECT_EQ(StoredActivePreset(), 2);
    MessageFields fields;
    MailOptions stored = DefaultMailOptions(BuiltInServers::Installed(), 0);  // as the program loads
    Store().Load(fields, stored);
    EXPECT_EQ(stored, composer_->Options());
    EXPECT_EQ(fields.mailSubject, "");
    EXPECT_EQ(shell_.effects, std::vector<std::string>{
                                  "open " + ProgramSettings::Installed().Value("free_account_page") + " maximized"});
}

}  // namespace
}  // namespace quillpost::test
