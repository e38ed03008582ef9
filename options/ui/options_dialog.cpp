#include "options/ui/options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdint>

#include "oauth/user_grants.h"
#include "options/option_settings.h"
#include "options/ui/connection_test_command.h"
#include "options/ui/setting_binding.h"
#include "options/ui/sign_in_dialog.h"
#include "platform/program_settings.h"
#include "platform/text.h"

namespace quillpost {

namespace {

constexpr const char* kTemplate = "229";
const wxSize kTemplateSize{309, 346};  // dialog units, as in the template

struct ChooserEntry {
    const char* text;
    int code;
};

// The code, not the position, decides what an entry does.
constexpr ChooserEntry kChooserEntries[] = {
    {"My own SMTP Server", 0},
    {"Yahoo! Mail", 1},
    {"Gmail", 2},
    {"Corvane Mail Server", 3},
    {"----------------------------", OptionsDialog::kSeparatorCode},
    {"Get a free Gmail account", OptionsDialog::kLinkCode},
};

// Guards the casts to SmtpPreset and the index into the four account records, so it has to keep
// step with both.
bool IsPreset(int code) { return code >= 0 && code <= 3; }

// Null when the id is missing or belongs to another control class. The assertion reports that only
// in builds with wxWidgets debugging on.
template <typename Control>
Control* Find(wxWindow* dialog, int id) {
    auto* control = wxDynamicCast(dialog->FindWindow(id), Control);
    wxASSERT_MSG(control, "Options template lacks a control");
    return control;
}

// The options hold UTF-8 and the controls wxString; these two convert between them. FromUTF8 gives
// an empty string for bytes that are not valid UTF-8.
wxString Text(const std::string& bytes) { return wxString::FromUTF8(bytes); }
std::string Bytes(const wxString& text) { return text.utf8_string(); }

}  // namespace

std::string PresetHint(SmtpPreset preset, const BuiltInServers& servers) {
    switch (preset) {
        case SmtpPreset::Yahoo:
            return "Type your Yahoo! Mail ID into the \"Account Name\" box: your e-mail "
                   "address without \"@yahoo.com\".";
        case SmtpPreset::Gmail:
            return "Type your full Gmail address, including \"" + servers.gmailAddressSuffix +
                   "\", into the \"Account Name\" box.";
        case SmtpPreset::Quillpost:
            return "The mail server is for testing the program. Please do not send bulk email "
                   "(greater than 50 emails) via the server.";
        case SmtpPreset::Own: break;
    }
    return {};
}

int32_t ParsePortText(std::string_view text) {
    // No range check beyond what the stored 32-bit value can hold.
    return ParseTypedNumber(text);
}

OptionsDialog::OptionsDialog(wxWindow* parent, const MailOptions& options, const std::string& sentAddressesPath,
                             OpenLink openLink, const BuiltInServers& servers)
    : options_(options), openLink_(std::move(openLink)), servers_(servers) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, kTemplate)) {
        wxFAIL_MSG("cannot load the Options window's template");
        Create(parent, wxID_ANY, "Options");
        return;
    }
    SetClientSize(ConvertDialogToPixels(kTemplateSize));

    chooser_ = Find<wxChoice>(this, 1034);
    hint_ = Find<wxStaticText>(this, 1039);
    server_ = Find<wxComboBox>(this, 1137);
    port_ = Find<wxComboBox>(this, 1036);
    security_ = Find<wxChoice>(this, 1033);
    authentication_ = Find<wxCheckBox>(this, 1132);
    accountName_ = Find<wxComboBox>(this, 1040);
    password_ = Find<wxTextCtrl>(this, 1038);
    passwordLabel_ = Find<wxStaticText>(this, 1047);
    signInMethod_ = Find<wxChoice>(this, 1044);
    signIn_ = Find<wxButton>(this, 1045);
    signedIn_ = Find<wxStaticText>(this, 1046);
    sentAddresses_ = Find<wxStaticText>(this, 1041);
    wxASSERT_MSG(HasEveryControl<MailOptions>(kOptionSettings, kOptionsWindow, *this) &&
                     HasEveryControl<SmtpAccount>(kAccountSettings, kOptionsWindow, *this),
                 "Options template lacks a control");
    TransferSettingsToWindow<MailOptions>(kOptionSettings, kOptionsWindow, options_, *this);

    hint_->SetLabel(wxEmptyString);
    for (const ChooserEntry& entry : kChooserEntries) {
        const int position = chooser_->Append(entry.text);
        chooser_->SetClientData(static_cast<unsigned>(position),
                                reinterpret_cast<void*>(static_cast<intptr_t>(entry.code)));
        if (IsPreset(entry.code) && entry.code == static_cast<int>(options_.smtpServerOptions)) {
            chooser_->SetSelection(position);
        }
    }
    previousPosition_ = chooser_->GetSelection();
    for (std::string_view port : kSmtpPortChoices) port_->Append(Text(std::string(port)));
    FillServerControls(static_cast<int>(options_.smtpServerOptions));

    const int width = sentAddresses_->GetSize().x;
    sentAddresses_->SetLabel("* Successfully sent email addresses are saved at: " + Text(sentAddressesPath));
    sentAddresses_->Wrap(width);
    sentAddresses_->SetToolTip(Text(sentAddressesPath));

    chooser_->Bind(wxEVT_CHOICE, &OptionsDialog::OnChooser, this);
    authentication_->Bind(wxEVT_CHECKBOX, &OptionsDialog::OnAuthentication, this);
    signInMethod_->Bind(wxEVT_CHOICE, &OptionsDialog::OnSignInMethod, this);
    signIn_->Bind(wxEVT_BUTTON, &OptionsDialog::OnSignInButton, this);
    accountName_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        ShowSignInState();
        event.Skip();
    });
    security_->Bind(wxEVT_CHOICE, &OptionsDialog::OnSecurity, this);
    Bind(wxEVT_BUTTON, &OptionsDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &OptionsDialog::OnTestConnection, this, 1043);
    test_ = std::make_unique<ConnectionTestCommand>(*this);
    Bind(wxEVT_CHAR_HOOK, &OptionsDialog::OnCharHook, this);
    CentreOnParent();
}

// Defined here because deleting through the unique_ptr needs the complete ConnectionTestCommand.
OptionsDialog::~OptionsDialog() = default;

int OptionsDialog::CodeAt(int position) const {
    if (position < 0 || position >= static_cast<int>(chooser_->GetCount())) return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(chooser_->GetClientData(static_cast<unsigned>(position))));
}

void OptionsDialog::FillServerControls(int preset) {
    server_->Clear();
    server_->ChangeValue(wxEmptyString);
    accountName_->Clear();
    accountName_->ChangeValue(wxEmptyString);
    if (!IsPreset(preset)) {
        UpdateAccountFields();
        return;
    }
    const auto which = static_cast<SmtpPreset>(preset);
    for (const std::string& name : PresetServers(servers_, which)) server_->Append(Text(name));
    for (const std::string& name : PresetAccountNames(servers_, which)) {
        accountName_->Append(Text(name));
    }
    const SmtpAccount& account = options_.Account(which);
    TransferSettingsToWindow<SmtpAccount>(kAccountSettings, kOptionsWindow, account, *this);
    shownSecurity_ = account.Security();
    security_->SetSelection(static_cast<int>(shownSecurity_));
    password_->ChangeValue(Text(account.authPass));
    // A value this version does not know, or a sign-in without login, reads as the password.
    if (!account.UsesOAuth()) signInMethod_->SetSelection(0);
    UpdateAccountFields();

    const int width = hint_->GetSize().x;
    hint_->SetLabel(Text(PresetHint(which, servers_)));
    hint_->Wrap(width);
}

void OptionsDialog::StoreControls(int position) {
    const int code = CodeAt(position);
    if (code < 0) return;
    options_.smtpServerOptions = static_cast<SmtpPreset>(code);
    if (!IsPreset(code)) return;
    options_.Account(static_cast<SmtpPreset>(code)) = ShownAccount();
}

SmtpAccount OptionsDialog::ShownAccount() const {
    SmtpAccount account;
    TransferSettingsFromWindow<SmtpAccount>(kAccountSettings, kOptionsWindow, account, *this);
    account.SetSecurity(shownSecurity_);
    account.authPass = Bytes(password_->GetValue());
    return account;
}

void OptionsDialog::OnTestConnection(wxCommandEvent&) {
    MailOptions shown = options_;
    TransferSettingsFromWindow<MailOptions>(kOptionSettings, kOptionsWindow, shown, *this);
    test_->Run(ShownAccount(), SessionTimingFor(shown));
}

void OptionsDialog::UpdateAccountFields() {
    const bool enabled = authentication_->GetValue();
    const bool oauth = signInMethod_->GetSelection() > 0;
    accountName_->Enable(enabled);
    signInMethod_->Enable(enabled);
    // With OAuth 2.0 the password gives way to the sign-in.
    passwordLabel_->Show(!oauth);
    password_->Show(!oauth);
    password_->Enable(enabled);
    signIn_->Show(oauth);
    signedIn_->Show(oauth);
    signIn_->Enable(enabled);
    ShowSignInState();
}

void OptionsDialog::ShowSignInState() {
    if (signInMethod_->GetSelection() <= 0) return;
    const std::string address = Bytes(accountName_->GetValue().Trim().Trim(false));
    // Only whether a grant is stored: nothing is unsealed on the window thread.
    const bool signedIn = !address.empty() && UserGrantStore().IsSignedIn(address);
    signedIn_->SetLabel(signedIn ? "Signed in as " + Text(address) : wxString("Not signed in"));
    signedIn_->SetToolTip(signedIn_->GetLabel());
    signIn_->SetLabel(signedIn ? "Sign o&ut" : "Sign &in...");
}

void OptionsDialog::OnSignInMethod(wxCommandEvent&) { UpdateAccountFields(); }

void OptionsDialog::OnSignInButton(wxCommandEvent&) {
    const std::string address = Bytes(accountName_->GetValue().Trim().Trim(false));
    GrantStore store = UserGrantStore();
    if (address.empty() || GrantStore::KeyFor(address).empty()) {
        signedIn_->SetLabel("Type the mailbox address as the account name first.");
        accountName_->SetFocus();
        return;
    }
    if (store.IsSignedIn(address)) {
        store.Forget(address);
    } else {
        const auto kind = static_cast<OAuthProviderKind>(signInMethod_->GetSelection() - 1);
        SignInDialog dialog(this, kind, address, store, openLink_);
        dialog.ShowModal();
    }
    ShowSignInState();
}

void OptionsDialog::OnChooser(wxCommandEvent&) {
    const int position = chooser_->GetSelection();
    if (position == wxNOT_FOUND) return;
    const int code = CodeAt(position);
    if (IsPreset(code)) {
        // Going from Gmail to Yahoo stores the controls into record 2 first, then loads record 1
        // over them; in the other order Gmail's edits would be lost. SmtpServerOptions is 2 after
        // this step and becomes 1 when Yahoo is left or OK is pressed.
        if (previousPosition_ != wxNOT_FOUND) StoreControls(previousPosition_);
        FillServerControls(code);
        previousPosition_ = position;
        return;
    }
    if (code == kLinkCode && openLink_) {
        // The busy cursor lasts until the end of this block, so it covers the opening of the link.
        wxBusyCursor busy;
        openLink_(ProgramSettings::Installed().Value("free_account_page"));
    }
    // The link and the separator are not places to stay: back to where the user was,
    // with the controls as they are, unsaved edits included.
    chooser_->SetSelection(previousPosition_);
}

void OptionsDialog::OnAuthentication(wxCommandEvent&) {
    UpdateAccountFields();
    if (authentication_->GetValue()) accountName_->SetFocus();
}

void OptionsDialog::OnSecurity(wxCommandEvent&) {
    const int selected = security_->GetSelection();
    if (selected == wxNOT_FOUND) return;
    const auto chosen = static_cast<ConnectionSecurity>(selected);
    // The port follows the choice, as in mail programs, unless the user typed one of their own.
    const std::string port = Bytes(port_->GetValue());
    // Compares with the default of the mode shown until now, so shownSecurity_ may be updated only
    // afterwards. A port that differs from that default stays as typed, and an empty box is filled
    // in.
    if (TrimBlanks(port).empty() || ParsePortText(port) == DefaultPort(shownSecurity_))
        port_->ChangeValue(wxString::Format("%d", DefaultPort(chosen)));
    shownSecurity_ = chosen;
}

// Enter confirms wherever the focus is, as the default button promises; GTK
// would open the list of a focused drop-down instead. A focused button keeps
// Enter for itself.
void OptionsDialog::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Enter with Ctrl, Shift or Alt is not taken as a confirmation and goes on to normal handling.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE &&
        !wxDynamicCast(FindFocus(), wxButton)) {
        // Sends the event an OK click would send, so Enter runs through OnOk as well and the two
        // cannot drift apart.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(FindWindow(wxID_OK));
        ProcessWindowEvent(ok);
        return;
    }
    // Without Skip the other keys would end here and never reach the focused control.
    event.Skip();
}

void OptionsDialog::OnOk(wxCommandEvent&) {
    // The waits are kept within their ranges as typed, so what is stored is what a send uses.
    TransferSettingsFromWindow<MailOptions>(kOptionSettings, kOptionsWindow, options_, *this);
    const int position = chooser_->GetSelection();
    if (position != wxNOT_FOUND) StoreControls(position);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

}  // namespace quillpost
