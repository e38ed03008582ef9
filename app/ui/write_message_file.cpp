#include "app/ui/write_message_file.h"

#include "app/ui/composer_dialog.h"
#include "mime/message_file.h"
#include "options/bulk_settings.h"

namespace quillpost {

MessageDraft ComposerDraft(const MessageFields& fields, const MailOptions& options,
                           const std::vector<std::string>& attachments) {
    MessageDraft draft;
    draft.type = fields.mailType;
    draft.sourcePath = fields.sourceFile;
    draft.attachments = attachments;
    draft.subject = fields.mailSubject;
    draft.from = fields.mailFrom;
    draft.to = fields.mailTo;
    draft.cc = fields.mailCc;
    draft.bcc = fields.mailBcc;
    draft.skipInvalidAddresses = options.skipInvalidEmails;
    draft.textAlternative = options.textAlternative;
    draft.leaveOutScripts = options.leaveOutScripts;
    draft.bulkHeaders = BulkHeadersOf(options);
    return draft;
}

Result<void, MessageFailureCause> WriteMessageFile(ComposerDialog& composer, const MessageOutput& output) {
    return CreateMessageFile(ComposerDraft(composer.Fields(), composer.Options(), composer.AttachmentPaths()), output);
}

}  // namespace quillpost
