#pragma once

#include "options/server_settings.h"
#include "platform/setting.h"

namespace quillpost {

// The windows that edit stored options.
enum SettingWindow : int { kOptionsWindow = 1, kMailMergeWindow = 2 };

// The Mail merge window's controls, which the window tests find too.
enum MailMergeControl : int {
    kIdMergeListPath = 6100,
    kIdMergeBrowse,
    kIdMergePreview,
    kIdMergeSummary,
    kIdMergeStop,
    kIdUnsubscribeUrl,
    kIdUnsubscribeMailto,
    kIdListId,
    kIdReplyTo,
    kIdPrecedenceBulk,
    kIdAutoSubmitted,
    kIdExtraHeaders,
    kIdSuppressionPath,
    kIdSuppressionBrowse,
    kIdSuppressionAddFile,
    kIdSuppressionAddAddress,
    kIdMergeRate,
};

// The waits, each with the range a value typed in or used is taken into.
inline constexpr Setting<MailOptions> kSendPauseSetting =
    StoredSetting<&MailOptions::SendPause>("SendPause").EditedIn(kOptionsWindow, 1048).Within(0, 3600);
inline constexpr Setting<MailOptions> kServerTimeoutSetting =
    StoredSetting<&MailOptions::ServerTimeout>("ServerTimeout").EditedIn(kOptionsWindow, 1049).Within(5, 3600);

// The option set's values under the Options key, in the order they are written,
// with the window and control that edit each.
inline constexpr Setting<MailOptions> kOptionSettings[] = {
    StoredSetting<&MailOptions::BrowseOutputFolder>("BrowseOutputFolder").EditedIn(kOptionsWindow, 1021),
    StoredSetting<&MailOptions::OpenEml>("OpenEml").EditedIn(kOptionsWindow, 1023),
    StoredSetting<&MailOptions::SkipLastSentEmails>("SkipLastSentEmails").EditedIn(kOptionsWindow, 1022),
    StoredSetting<&MailOptions::SkipInvalidEmails>("SkipInvalidEmails").EditedIn(kOptionsWindow, 1024),
    StoredSetting<&MailOptions::TextAlternative>("TextAlternative").EditedIn(kOptionsWindow, 1026),
    StoredSetting<&MailOptions::LeaveOutScripts>("LeaveOutScripts").EditedIn(kOptionsWindow, 1027),
    kSendPauseSetting,
    kServerTimeoutSetting,
    StoredSetting<&MailOptions::MergeList>("MergeList").EditedIn(kMailMergeWindow, kIdMergeListPath),
    StoredSetting<&MailOptions::SuppressionList>("SuppressionList").EditedIn(kMailMergeWindow, kIdSuppressionPath),
    StoredSetting<&MailOptions::MergeRate>("MergeRate").EditedIn(kMailMergeWindow, kIdMergeRate),
    StoredSetting<&MailOptions::UnsubscribeUrl>("UnsubscribeUrl").EditedIn(kMailMergeWindow, kIdUnsubscribeUrl),
    StoredSetting<&MailOptions::UnsubscribeMailto>("UnsubscribeMailto").EditedIn(kMailMergeWindow, kIdUnsubscribeMailto),
    StoredSetting<&MailOptions::ListId>("ListId").EditedIn(kMailMergeWindow, kIdListId),
    StoredSetting<&MailOptions::ReplyTo>("ReplyTo").EditedIn(kMailMergeWindow, kIdReplyTo),
    StoredSetting<&MailOptions::PrecedenceBulk>("PrecedenceBulk").EditedIn(kMailMergeWindow, kIdPrecedenceBulk),
    StoredSetting<&MailOptions::AutoSubmitted>("AutoSubmitted").EditedIn(kMailMergeWindow, kIdAutoSubmitted),
    StoredSetting<&MailOptions::ExtraHeaders>("ExtraHeaders").EditedIn(kMailMergeWindow, kIdExtraHeaders),
    // The chooser of the Options window shows it, among entries that are no preset.
    StoredSetting<&MailOptions::SmtpServerOptions>("SmtpServerOptions"),
};

// A server record's values under its preset's key (PresetKeyPath), in the order
// they are written, for the preset the Options window shows. SrvReqSSL and
// SrvReqStartTLS are shown together as the window's security choice; the
// password is sealed, so the store keeps it on its own.
inline constexpr Setting<SmtpAccount> kAccountSettings[] = {
    StoredSetting<&SmtpAccount::SmtpServer>("SmtpServer").EditedIn(kOptionsWindow, 1137),
    StoredSetting<&SmtpAccount::SmtpPort>("SmtpPort").EditedIn(kOptionsWindow, 1036),
    StoredSetting<&SmtpAccount::SrvReqSSL>("SrvReqSSL"),
    StoredSetting<&SmtpAccount::SrvReqAuth>("SrvReqAuth").EditedIn(kOptionsWindow, 1132),
    StoredSetting<&SmtpAccount::AuthName>("AuthName").EditedIn(kOptionsWindow, 1040),
    StoredSetting<&SmtpAccount::SrvReqStartTLS>("SrvReqStartTLS"),
    StoredSetting<&SmtpAccount::SrvSignIn>("SrvSignIn").EditedIn(kOptionsWindow, 1044),
};

}  // namespace quillpost
