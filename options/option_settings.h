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
    StoredSetting<&MailOptions::sendPause>("SendPause").EditedIn(kOptionsWindow, 1048).Within(0, 3600);
inline constexpr Setting<MailOptions> kServerTimeoutSetting =
    StoredSetting<&MailOptions::serverTimeout>("ServerTimeout").EditedIn(kOptionsWindow, 1049).Within(5, 3600);

// The option set's values under the Options key, in the order they are written,
// with the window and control that edit each.
inline constexpr Setting<MailOptions> kOptionSettings[] = {
    StoredSetting<&MailOptions::browseOutputFolder>("BrowseOutputFolder").EditedIn(kOptionsWindow, 1021),
    StoredSetting<&MailOptions::openEml>("OpenEml").EditedIn(kOptionsWindow, 1023),
    StoredSetting<&MailOptions::skipLastSentEmails>("SkipLastSentEmails").EditedIn(kOptionsWindow, 1022),
    StoredSetting<&MailOptions::skipInvalidEmails>("SkipInvalidEmails").EditedIn(kOptionsWindow, 1024),
    StoredSetting<&MailOptions::textAlternative>("TextAlternative").EditedIn(kOptionsWindow, 1026),
    StoredSetting<&MailOptions::leaveOutScripts>("LeaveOutScripts").EditedIn(kOptionsWindow, 1027),
    kSendPauseSetting,
    kServerTimeoutSetting,
    StoredSetting<&MailOptions::mergeList>("MergeList").EditedIn(kMailMergeWindow, kIdMergeListPath),
    StoredSetting<&MailOptions::suppressionList>("SuppressionList").EditedIn(kMailMergeWindow, kIdSuppressionPath),
    StoredSetting<&MailOptions::mergeRate>("MergeRate").EditedIn(kMailMergeWindow, kIdMergeRate),
    StoredSetting<&MailOptions::unsubscribeUrl>("UnsubscribeUrl").EditedIn(kMailMergeWindow, kIdUnsubscribeUrl),
    StoredSetting<&MailOptions::unsubscribeMailto>("UnsubscribeMailto")
        .EditedIn(kMailMergeWindow, kIdUnsubscribeMailto),
    StoredSetting<&MailOptions::listId>("ListId").EditedIn(kMailMergeWindow, kIdListId),
    StoredSetting<&MailOptions::replyTo>("ReplyTo").EditedIn(kMailMergeWindow, kIdReplyTo),
    StoredSetting<&MailOptions::precedenceBulk>("PrecedenceBulk").EditedIn(kMailMergeWindow, kIdPrecedenceBulk),
    StoredSetting<&MailOptions::autoSubmitted>("AutoSubmitted").EditedIn(kMailMergeWindow, kIdAutoSubmitted),
    StoredSetting<&MailOptions::extraHeaders>("ExtraHeaders").EditedIn(kMailMergeWindow, kIdExtraHeaders),
    // The chooser of the Options window shows it, among entries that are no preset.
    StoredSetting<&MailOptions::smtpServerOptions>("SmtpServerOptions"),
};

// A server record's values under its preset's key (PresetKeyPath), in the order
// they are written, for the preset the Options window shows. SrvReqSSL and
// SrvReqStartTLS are shown together as the window's security choice; the
// password is sealed, so the store keeps it on its own.
inline constexpr Setting<SmtpAccount> kAccountSettings[] = {
    StoredSetting<&SmtpAccount::smtpServer>("SmtpServer").EditedIn(kOptionsWindow, 1137),
    StoredSetting<&SmtpAccount::smtpPort>("SmtpPort").EditedIn(kOptionsWindow, 1036),
    StoredSetting<&SmtpAccount::srvReqSsl>("SrvReqSSL"),
    StoredSetting<&SmtpAccount::srvReqAuth>("SrvReqAuth").EditedIn(kOptionsWindow, 1132),
    StoredSetting<&SmtpAccount::authName>("AuthName").EditedIn(kOptionsWindow, 1040),
    StoredSetting<&SmtpAccount::srvReqStartTls>("SrvReqStartTLS"),
    StoredSetting<&SmtpAccount::srvSignIn>("SrvSignIn").EditedIn(kOptionsWindow, 1044),
};

}  // namespace quillpost
