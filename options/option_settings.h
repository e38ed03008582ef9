#pragma once

#include "options/server_settings.h"
#include "platform/setting.h"

namespace quillpost {

// The waits, each with the range a value typed in or used is taken into.
inline constexpr Setting<MailOptions> kSendPauseSetting =
    StoredSetting<&MailOptions::SendPause>("SendPause", 1048).Within(0, 3600);
inline constexpr Setting<MailOptions> kServerTimeoutSetting =
    StoredSetting<&MailOptions::ServerTimeout>("ServerTimeout", 1049).Within(5, 3600);

// The option set's values under the Options key, in the order they are written;
// a control number is the Options window's control that edits the value. The
// bulk-mail values are edited by the mail merge window.
inline constexpr Setting<MailOptions> kOptionSettings[] = {
    StoredSetting<&MailOptions::BrowseOutputFolder>("BrowseOutputFolder", 1021),
    StoredSetting<&MailOptions::OpenEml>("OpenEml", 1023),
    StoredSetting<&MailOptions::SkipLastSentEmails>("SkipLastSentEmails", 1022),
    StoredSetting<&MailOptions::SkipInvalidEmails>("SkipInvalidEmails", 1024),
    StoredSetting<&MailOptions::TextAlternative>("TextAlternative", 1026),
    StoredSetting<&MailOptions::LeaveOutScripts>("LeaveOutScripts", 1027),
    kSendPauseSetting,
    kServerTimeoutSetting,
    StoredSetting<&MailOptions::MergeList>("MergeList"),
    StoredSetting<&MailOptions::SuppressionList>("SuppressionList"),
    StoredSetting<&MailOptions::MergeRate>("MergeRate"),
    StoredSetting<&MailOptions::UnsubscribeUrl>("UnsubscribeUrl"),
    StoredSetting<&MailOptions::UnsubscribeMailto>("UnsubscribeMailto"),
    StoredSetting<&MailOptions::ListId>("ListId"),
    StoredSetting<&MailOptions::ReplyTo>("ReplyTo"),
    StoredSetting<&MailOptions::PrecedenceBulk>("PrecedenceBulk"),
    StoredSetting<&MailOptions::AutoSubmitted>("AutoSubmitted"),
    StoredSetting<&MailOptions::ExtraHeaders>("ExtraHeaders"),
    // The chooser of the Options window shows it, among entries that are no preset.
    StoredSetting<&MailOptions::SmtpServerOptions>("SmtpServerOptions"),
};

// A server record's values under its preset's key (PresetKeyPath), in the order
// they are written, for the preset the Options window shows. SrvReqSSL and
// SrvReqStartTLS are shown together as the window's security choice; the
// password is sealed, so the store keeps it on its own.
inline constexpr Setting<SmtpAccount> kAccountSettings[] = {
    StoredSetting<&SmtpAccount::SmtpServer>("SmtpServer", 1137),
    StoredSetting<&SmtpAccount::SmtpPort>("SmtpPort", 1036),
    StoredSetting<&SmtpAccount::SrvReqSSL>("SrvReqSSL"),
    StoredSetting<&SmtpAccount::SrvReqAuth>("SrvReqAuth", 1132),
    StoredSetting<&SmtpAccount::AuthName>("AuthName", 1040),
    StoredSetting<&SmtpAccount::SrvReqStartTLS>("SrvReqStartTLS"),
    StoredSetting<&SmtpAccount::SrvSignIn>("SrvSignIn", 1044),
};

}  // namespace quillpost
