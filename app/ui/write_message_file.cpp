#include "app/ui/write_message_file.h"

#include "app/ui/composer_dialog.h"
#include "mime/message_file.h"
#include "options/bulk_settings.h"

namespace quillpost {

MessageDraft ComposerDraft(const MessageFields& fields, const MailOptions& options,
                           const std::vector<std::string>& attachments) {
    MessageDraft draft;
    draft.type = fields.MailType;
    draft.sourcePath = fields.SourceFile;
    draft.attachments = attachments;
    draft.subject = fields.MailSubject;
    draft.from = fields.MailFrom;
    draft.to = fields.MailTo;
    draft.cc = fields.MailCc;
    draft.bcc = fields.MailBcc;
    draft.skipInvalidAddresses = options.SkipInvalidEmails;
    draft.textAlternative = options.TextAlternative;
    draft.leaveOutScripts = options.LeaveOutScripts;
    draft.bulkHeaders = BulkHeadersOf(options);
    return draft;
}

Result<void, MessageFailureCause> WriteMessageFile(ComposerDialog& composer, const MessageOutput& output) {
    return CreateMessageFile(ComposerDraft(composer.Fields(), composer.Options(), composer.AttachmentPaths()), output);
}

}  // namespace quillpost
