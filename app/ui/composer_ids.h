#pragma once

namespace quillpost {

// The composer's control and command ids, kept as the window template has them.
enum ComposerId : int {
    kIdSourceFile = 1000,
    kIdBrowseSource = 1001,
    kIdSubject = 1002,
    kIdAddAttachments = 1003,
    kIdFrom = 1004,
    kIdTo = 1005,
    kIdCc = 1006,
    kIdCreateEmail = 1007,
    kIdOpenSource = 1008,
    kIdAttachmentList = 1009,
    kIdBcc = 1010,
    kIdSendEmail = 1011,
    kIdOptions = 1012,
    kIdHelpPopup = 1013,
    kIdAddressBook = 1016,
    kIdLoadRecipients = 1017,
    kIdRemoveRecipientsPopup = 1018,
    kIdSaveRecipientsPopup = 1019,
    kIdHtmlMode = 1031,
    kIdTextMode = 1032,
    kIdRemoveAttachments = 1082,
    kIdSourceLabel = 1133,
    kIdResultStatus = 1201,  // the last command's result, beside the buttons

    kIdTellAFriend = 32771,
    kIdFeedback = 32772,
    kIdHomepage = 32773,
    kIdCheckForUpdates = 32774,
    kIdAbout = 32775,
    kIdOpenAttachment = 32777,
    kIdBrowseAttachment = 32780,
    kIdRemoveAllAttachments = 32781,
    kIdRemoveTo = 32792,
    kIdRemoveCc = 32793,
    kIdRemoveBcc = 32794,
    kIdRemoveAllRecipients = 32795,
    kIdSaveTo = 32796,
    kIdSaveCc = 32797,
    kIdSaveBcc = 32798,
    kIdSaveAllRecipients = 32799,
    kIdCheckPage = 32800,
    kIdMailMerge = 32801,
    kIdHelp = 57670,
};

// wxWidgets keeps menu item ids below 0x7fff: a command from 0x8000 up is
// carried by the menu item whose id is the command less 0x8000.
constexpr int MenuIdOf(int command) { return command >= 0x8000 ? command - 0x8000 : command; }

// The popups of the composer's menu resource, by their index there.
enum class ComposerPopup : int { More = 0, Attachments = 1, RemoveRecipients = 2, SaveRecipients = 3 };

}  // namespace quillpost
