#include "options/ui/sign_in_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "oauth/user_grants.h"

namespace quillpost {
namespace {

constexpr const char* kTemplate = "241";
const wxSize kTemplateSize{280, 186};

template <typename Control>
Control* Find(wxWindow* dialog, int id) {
    auto* control = wxDynamicCast(dialog->FindWindow(id), Control);
    wxASSERT_MSG(control, "Sign-in template lacks a control");
    return control;
}

wxString Text(const std::string& bytes) { return wxString::FromUTF8(bytes); }
std::string Bytes(const wxString& text) { return text.utf8_string(); }

}  // namespace

SignInDialog::SignInDialog(wxWindow* parent, OAuthProviderKind kind, std::string address, GrantStore store,
                           OpenLink openLink)
    : kind_(kind), address_(std::move(address)), store_(std::move(store)), openLink_(std::move(openLink)) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, kTemplate)) {
        wxFAIL_MSG("cannot load the sign-in window's template");
        Create(parent, wxID_ANY, "Sign in");
        return;
    }
    SetClientSize(ConvertDialogToPixels(kTemplateSize));
    SetTitle("Sign in with " + Text(std::string(ProviderLabel(kind))));
    clientId_ = Find<wxTextCtrl>(this, 1101);
    clientSecret_ = Find<wxTextCtrl>(this, 1102);
    tenant_ = Find<wxTextCtrl>(this, 1103);
    authorizeUrl_ = Find<wxTextCtrl>(this, 1104);
    tokenUrl_ = Find<wxTextCtrl>(this, 1105);
    scope_ = Find<wxTextCtrl>(this, 1106);
    status_ = Find<wxStaticText>(this, 1107);
    signIn_ = Find<wxButton>(this, 1108);
    auto* intro = Find<wxStaticText>(this, 1110);
    intro->SetLabel("Sign " + Text(address_) +
                    " in through the browser. The client ID is the one registered for Quillpost with the "
                    "provider (docs/oauth.md).");
    intro->Wrap(intro->GetSize().x);

    // The last sign-in's application; the endpoints of a known provider are its own.
    OAuthClient last;
    const bool known = store_.LoadClient(address_, last) && last.kind == kind;
    const OAuthEndpoints endpoints =
        kind == OAuthProviderKind::Custom && known ? last.endpoints : KnownEndpoints(kind, known ? last.tenant : "");
    if (known) clientId_->ChangeValue(Text(last.clientId));
    tenant_->ChangeValue(Text(known ? last.tenant : ""));
    authorizeUrl_->ChangeValue(Text(endpoints.authorizeUrl));
    tokenUrl_->ChangeValue(Text(endpoints.tokenUrl));
    scope_->ChangeValue(Text(known && !last.endpoints.scope.empty() ? last.endpoints.scope : endpoints.scope));
    EnableFields(true);

    Bind(wxEVT_BUTTON, &SignInDialog::OnSignIn, this, 1108);
    Bind(wxEVT_BUTTON, &SignInDialog::OnCancel, this, wxID_CANCEL);
    CentreOnParent();
}

SignInDialog::~SignInDialog() {
    // The flow reports through CallAfter, which goes with the dialog; it ends at once on a stop.
    flow_ = {};
}

wxString SignInDialog::Status() const { return status_->GetLabel(); }

void SignInDialog::EnableFields(bool enable) {
    clientId_->Enable(enable);
    clientSecret_->Enable(enable && kind_ != OAuthProviderKind::Microsoft);
    tenant_->Enable(enable && kind_ == OAuthProviderKind::Microsoft);
    authorizeUrl_->Enable(enable && kind_ == OAuthProviderKind::Custom);
    tokenUrl_->Enable(enable && kind_ == OAuthProviderKind::Custom);
    scope_->Enable(enable);
    signIn_->Enable(enable);
}

void SignInDialog::OnSignIn(wxCommandEvent&) {
    if (Running()) return;
    OAuthClient client;
    client.kind = kind_;
    client.tenant = Bytes(tenant_->GetValue().Trim().Trim(false));
    client.clientId = Bytes(clientId_->GetValue().Trim().Trim(false));
    client.clientSecret = Bytes(clientSecret_->GetValue());
    client.endpoints = KnownEndpoints(kind_, client.tenant);
    if (kind_ == OAuthProviderKind::Custom) {
        client.endpoints.authorizeUrl = Bytes(authorizeUrl_->GetValue().Trim().Trim(false));
        client.endpoints.tokenUrl = Bytes(tokenUrl_->GetValue().Trim().Trim(false));
    }
    const std::string scope = Bytes(scope_->GetValue().Trim().Trim(false));
    if (!scope.empty()) client.endpoints.scope = scope;
    if (client.clientId.empty() || client.endpoints.authorizeUrl.empty() || client.endpoints.tokenUrl.empty()) {
        status_->SetLabel(client.clientId.empty() ? "Type the client ID registered with the provider."
                                                  : "Type the provider's authorization and token URLs.");
        return;
    }
    EnableFields(false);
    status_->SetLabel("Waiting for the browser: sign in there, then return here. Cancel stops.");
    flow_ = std::jthread([this, client, address = address_, store = store_](std::stop_token stop) {
        const TokenClient tokens(client, UnixNow);
        // The browser opens on the window thread; the flow only waits for its return.
        SignInResult result = SignInWithBrowser(
            tokens, address,
            [this](const std::string& url) {
                CallAfter([this, url] {
                    if (openLink_) openLink_(url);
                });
                return true;
            },
            stop);
        bool stored = false;
        if (result && !stop.stop_requested()) {
            // Sealing may wait for the keyring: here, off the window thread.
            StoredGrant grant;
            grant.client = client;
            grant.refreshToken = result->refreshToken;
            grant.accessToken = result->accessToken;
            grant.accessExpiresAt = result->expiresAt;
            stored = store.Save(address, grant);
        }
        if (stop.stop_requested()) return;
        CallAfter([this, result, stored] { Finished(result, stored); });
    });
}

void SignInDialog::Finished(const SignInResult& result, bool stored) {
    if (flow_.joinable()) flow_.join();
    if (cancelled_) return;
    if (result && stored) {
        signedIn_ = true;
        if (IsModal()) EndModal(wxID_OK);
        return;
    }
    EnableFields(true);
    status_->SetLabel(result ? wxString("The sign-in could not be stored sealed (is the keyring available?).")
                             : "Sign-in failed: " + Text(result.error().text));
    status_->Wrap(status_->GetSize().x);
}

void SignInDialog::OnCancel(wxCommandEvent&) {
    cancelled_ = true;
    flow_ = {};  // stops the wait and joins
    if (IsModal()) EndModal(wxID_CANCEL);
}

}  // namespace quillpost
