#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>

#include "options/server_settings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace quillpost {

class ConnectionTestCommand;

// The Options window: edits a copy of the option set. After ShowModal()
// returns wxID_OK, Options() holds the edited values; after wxID_CANCEL it is
// to be ignored.
class OptionsDialog : public wxDialog {
public:
    // Opens a web address in the user's browser, maximised.
    using OpenLink = std::function<void(const std::string& address)>;

    // The codes of the chooser's entries beyond the four presets.
    static constexpr int kLinkCode = 4;
    static constexpr int kSeparatorCode = 5;

    OptionsDialog(wxWindow* parent, const MailOptions& options, const std::string& sentAddressesPath, OpenLink openLink,
                  const BuiltInServers& servers = BuiltInServers::Installed());

    ~OptionsDialog() override;

    const MailOptions& Options() const { return options_; }
    // Test Connection (1043), with the server settings as shown.
    ConnectionTestCommand& ConnectionTest() { return *test_; }

private:
    void FillServerControls(int preset);
    void StoreControls(int position);
    // The server record as the controls show it.
    SmtpAccount ShownAccount() const;
    void OnTestConnection(wxCommandEvent& event);
    void UpdateAccountFields();
    int CodeAt(int position) const;
    void OnChooser(wxCommandEvent& event);
    void OnAuthentication(wxCommandEvent& event);
    void OnSignInMethod(wxCommandEvent& event);
    void OnSignInButton(wxCommandEvent& event);
    // Who is signed in for the account name shown, and the button to match.
    void ShowSignInState();
    void OnSecurity(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    MailOptions options_;
    OpenLink openLink_;
    const BuiltInServers& servers_;
    int previousPosition_ = -1;
    std::unique_ptr<ConnectionTestCommand> test_;

    wxChoice* chooser_ = nullptr;
    wxStaticText* hint_ = nullptr;
    wxComboBox* server_ = nullptr;
    wxComboBox* port_ = nullptr;
    wxChoice* security_ = nullptr;  // in ConnectionSecurity order: none, SSL/TLS, STARTTLS
    ConnectionSecurity shownSecurity_ = ConnectionSecurity::None;
    wxCheckBox* authentication_ = nullptr;
    wxComboBox* accountName_ = nullptr;
    wxTextCtrl* password_ = nullptr;
    wxStaticText* passwordLabel_ = nullptr;
    wxChoice* signInMethod_ = nullptr;  // in SignInMethod order
    wxButton* signIn_ = nullptr;
    wxStaticText* signedIn_ = nullptr;
    wxStaticText* sentAddresses_ = nullptr;
};

// The hint shown under the chooser for a preset (empty for the user's own server).
std::string PresetHint(SmtpPreset preset, const BuiltInServers& servers);

// A port as typed: optional blanks and sign, then leading digits; 0 without digits.
int32_t ParsePortText(std::string_view text);

}  // namespace quillpost
