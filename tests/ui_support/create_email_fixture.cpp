#include "tests/ui_support/create_email_fixture.h"

#include "widgets/ui/recipient_edit.h"

#include <wx/textctrl.h>

#include "platform/secret_protection.h"

namespace quillpost::test {

CreateEmailTest::CreateEmailTest() : store_(std::make_unique<SettingsStore>(Store())) {}

CreateEmailTest::~CreateEmailTest() {
    if (composer_) {
        composer_->Destroy();
        PumpEvents();
    }
}

SettingsStore CreateEmailTest::Store() const {
    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(folder_.File("protection.key")));
    return SettingsStore(folder_.File("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
}

DropTestComposer& CreateEmailTest::Open() {
    composer_ = new DropTestComposer(shell_, *store_, folder_.File("Documents"));
    ShowAndSettle(composer_);
    shell_.effects.clear();  // the first start's help window is not ours
    return *composer_;
}

void CreateEmailTest::Click(int id) {
    wxWindow* control = composer_->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(click);
    PumpEvents();
}

void CreateEmailTest::Menu(int command) {
    wxCommandEvent item(wxEVT_MENU, MenuIdOf(command));
    item.SetEventObject(composer_);
    composer_->GetEventHandler()->ProcessEvent(item);
    PumpEvents();
}

void CreateEmailTest::SetText(int id, const std::string& text) {
    wxWindow* window = composer_->FindWindow(id);
    if (auto* recipients = wxDynamicCast(window, RecipientEdit)) {
        recipients->SetValue(wxString::FromUTF8(text));
        return;
    }
    auto* edit = wxDynamicCast(window, wxTextCtrl);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(wxString::FromUTF8(text));
}

SortListCtrl& CreateEmailTest::List() {
    SortListCtrl* list = composer_->AttachmentList();
    if (!list) throw TestDialogFailure("the composer has no sorting attachment list");
    return *list;
}

std::vector<std::string> CreateEmailTest::Column(int column) {
    std::vector<std::string> texts;
    for (long row = 0; row < List().GetItemCount(); ++row) {
        texts.push_back(List().GetItemText(row, column).utf8_string());
    }
    return texts;
}

void CreateEmailTest::Select(std::initializer_list<long> rows) {
    for (long row = 0; row < List().GetItemCount(); ++row) {
        List().SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    for (long row : rows) List().SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PumpEvents();
}

int AnswerFileDialog::OnInvoked(wxFileDialog* dialog) const {
    if (wildcard_) *wildcard_ = dialog->GetWildcard().utf8_string();
    if (style_) *style_ = dialog->GetWindowStyle();
    if (path_.empty()) return wxID_CANCEL;
    dialog->SetPath(wxString::FromUTF8(path_));
    return wxID_OK;
}

int AnswerMessageBox::OnInvoked(wxMessageDialog* dialog) const {
    if (message_) *message_ = dialog->GetMessage().utf8_string();
    if (style_) *style_ = dialog->GetMessageDialogStyle();
    if (dialog->GetCaption() != "Quillpost") throw TestDialogFailure("box without the caption");
    switch (answer_) {
        case wxOK: return wxID_OK;
        case wxYES: return wxID_YES;
        case wxNO: return wxID_NO;
        case wxCANCEL: return wxID_CANCEL;
        default: return answer_;
    }
}

}  // namespace quillpost::test
