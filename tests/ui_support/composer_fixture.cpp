#include "tests/ui_support/composer_fixture.h"

#include <wx/menu.h>
#include <wx/radiobut.h>

#include <cstdlib>

#include "platform/secret_protection.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::test {
namespace {

// The whole run works in a home folder of its own, so that no test ever
// reads or writes a real user's settings, documents or lock files.
const bool kPrivateHome = [] {
    static TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(variable);
    return true;
}();

const char* ModeName(ShowMode mode) {
    switch (mode) {
        case ShowMode::Maximized: return "maximized";
        case ShowMode::Beside: return "beside";
        case ShowMode::Normal: break;
    }
    return "normal";
}

}  // namespace

int RecordingShell::OpenWithShell(const std::string& target, ShowMode mode) {
    effects.push_back("open " + target + " " + ModeName(mode));
    busy.push_back(wxIsBusy());
    return openResult;
}

void RecordingShell::SelectInExplorer(const std::string& path) {
    effects.push_back("select " + path);
    busy.push_back(wxIsBusy());
}

bool RecordingShell::ShowHelp(ShowMode mode) {
    effects.push_back(std::string("help ") + ModeName(mode));
    busy.push_back(wxIsBusy());
    return true;
}

void RecordingShell::CloseHelp() {
    effects.push_back("close help");
    busy.push_back(wxIsBusy());
}

void RecordingComposer::RunPopup(wxMenu& menu, const wxPoint& position) {
    ShownPopup shown{{}, position};
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        shown.items.push_back({CommandOfMenuId(item->GetId()), item->GetItemLabel().utf8_string(), item->IsEnabled()});
    }
    popups.push_back(shown);
}

ComposerTest::ComposerTest() : store_(std::make_unique<SettingsStore>(Store())) {}

ComposerTest::~ComposerTest() {
    if (composer_) {
        delete composer_;
        PumpEvents();
    }
}

SettingsStore ComposerTest::Store() const {
    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(folder_.File("protection.key")));
    return SettingsStore(folder_.File("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
}

MessageFields ComposerTest::StoredFields() const {
    MessageFields fields;
    MailOptions options;
    Store().Load(fields, options);
    return fields;
}

RecordingComposer& ComposerTest::Open() {
    composer_ = new RecordingComposer(shell_, *store_, folder_.File("Documents"));
    ShowAndSettle(composer_);
    return *composer_;
}

void ComposerTest::CloseComposer() {
    wxWeakRef<wxWindow> alive(composer_);
    composer_->Close();
    for (int i = 0; i < 100 && alive; ++i) PumpEvents();
    ASSERT_FALSE(alive) << "the composer is still open";
    composer_ = nullptr;
}

void ComposerTest::Click(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(composer_->FindWindow(id));
    composer_->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    PumpEvents();
}

std::string ComposerTest::TextOf(int id) {
    if (RecipientEdit* recipients = composer_->RecipientField(id)) return recipients->GetText();
    return Control<wxTextCtrl>(id)->GetValue().utf8_string();
}

void ComposerTest::SetText(int id, const std::string& text) {
    if (RecipientEdit* recipients = composer_->RecipientField(id)) {
        recipients->ChangeText(text);
    } else {
        Control<wxTextCtrl>(id)->ChangeValue(wxString::FromUTF8(text));
    }
}

void ComposerTest::ClickRadio(int id) {
    auto* radio = Control<wxRadioButton>(id);
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, id);
    click.SetEventObject(radio);
    click.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(click);
    PumpEvents();
}

}  // namespace quillpost::test
