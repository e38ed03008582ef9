#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "oauth/grant_store.h"
#include "oauth/provider.h"
#include "oauth/sign_in.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quillpost {

// Signs an address in with OAuth 2.0 through the browser: the application
// registered with the provider (prefilled from the last sign-in), then the
// provider's page, opened with openLink; the grant is stored sealed. Cancel
// ends the wait at once. ShowModal() returns wxID_OK once signed in.
class SignInDialog : public wxDialog {
public:
    using OpenLink = std::function<void(const std::string& address)>;

    SignInDialog(wxWindow* parent, OAuthProviderKind kind, std::string address, GrantStore store, OpenLink openLink);
    ~SignInDialog() override;

    // The status line: what the sign-in waits for, or why it failed.
    wxString Status() const;
    bool Running() const { return flow_.joinable(); }
    bool SignedIn() const { return signedIn_; }

private:
    void OnSignIn(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Finished(const SignInResult& result, bool stored);
    void EnableFields(bool enable);

    OAuthProviderKind kind_;
    std::string address_;
    GrantStore store_;
    OpenLink openLink_;
    std::jthread flow_;
    bool signedIn_ = false;
    bool cancelled_ = false;

    wxTextCtrl* clientId_ = nullptr;
    wxTextCtrl* clientSecret_ = nullptr;
    wxTextCtrl* tenant_ = nullptr;
    wxTextCtrl* authorizeUrl_ = nullptr;
    wxTextCtrl* tokenUrl_ = nullptr;
    wxTextCtrl* scope_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxButton* signIn_ = nullptr;
};

}  // namespace quillpost
