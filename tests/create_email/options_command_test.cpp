#include <gtest/gtest.h>

#include <wx/combobox.h>

#include "options/ui/options_command.h"
#include "platform/secret_protection.h"
#include "tests/create_email/expect_dialog.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

class OptionsCommandTest : public ::testing::Test {
protected:
    OptionsCommandTest() {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<KeyFileStore>(dir_.file("protection.key")));
        store_ = std::make_unique<SettingsStore>(
            dir_.file("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
        fields_.MailSubject = "not part of the option group";
    }

    bool Run(std::function<int(OptionsDialog*)> act) {
        bool confirmed = false;
        wxTEST_DIALOG(confirmed = RunOptionsCommand(nullptr, options_, fields_, "/sent.txt",
                                                    *store_, nullptr),
                      test::ExpectDialog<OptionsDialog>(std::move(act)));
        return confirmed;
    }

    static int EditGmailServer(OptionsDialog* dialog, int answer) {
        auto* chooser = dialog->FindWindow(1034);
        wxCommandEvent choose(wxEVT_CHOICE, 1034);
        choose.SetEventObject(chooser);
        static_cast<wxChoice*>(chooser)->SetSelection(2);
        chooser->GetEventHandler()->ProcessEvent(choose);
        static_cast<wxComboBox*>(dialog->FindWindow(1137))->SetValue("smtp.edited.example");
        if (answer == wxID_OK) test::ClickButton(dialog, wxID_OK);
        return answer;
    }

    test::TempDir dir_;
    std::unique_ptr<SettingsStore> store_;
    MessageFields fields_;
    MailOptions options_ = DefaultMailOptions(BuiltInServers::Installed(), 0);
};

TEST_F(OptionsCommandTest, CancelChangesAndWritesNothing) {
    const MailOptions before = options_;
    EXPECT_FALSE(Run([](OptionsDialog* dialog) { return EditGmailServer(dialog, wxID_CANCEL); }));
    EXPECT_EQ(options_, before);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("settings.reg")));
}

TEST_F(OptionsCommandTest, OkCopiesBackAndSavesTheOptionGroupOnly) {
    EXPECT_TRUE(Run([](OptionsDialog* dialog) { return EditGmailServer(dialog, wxID_OK); }));
    EXPECT_EQ(options_.SmtpServerOptions, 2);
    EXPECT_EQ(options_.Account(SmtpPreset::Gmail).SmtpServer, "smtp.edited.example");

    MessageFields storedFields;
    MailOptions stored = DefaultMailOptions(BuiltInServers::Installed(), 0);
    store_->Load(storedFields, stored);
    EXPECT_EQ(stored, options_);
    EXPECT_EQ(storedFields.MailSubject, "");  // the message group was not written
}

}  // namespace
}  // namespace quillpost
