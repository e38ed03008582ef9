#include "app/ui/write_message_file.h"

#include "app/ui/composer_dialog.h"
#include "mime/message_file.h"
#include "options/bulk_settings.h"

namespace quillpost {

MessageSpec ComposerMessageSpec(const MessageFields& fields, const MailOptions& options,
                                const std::vector<std::string>& attachments,
                                const std::string& outputPath, ProgressTarget* progress) {
    MessageSpec spec;
    spec.sourcePath = fields.SourceFile;
    spec.subject = fields.MailSubject;
    spec.from = fields.MailFrom;
    spec.to = fields.MailTo;
    spec.cc = fields.MailCc;
    spec.skipInvalidAddresses = options.SkipInvalidEmails;
    spec.progress = progress;
    spec.outputPath = outputPath;
    spec.attachments = attachments;
    spec.textAlternative = options.TextAlternative;
    spec.leaveOutScripts = options.LeaveOutScripts;
    spec.bulkHeaders = BulkHeadersOf(options);
    return spec;
}

bool WriteMessageFile(ComposerDialog& composer, const std::string& outputPath,
                      std::string& errorText, ProgressTarget* progress,
                      MessageFailureCause* cause, MessageNotes* notes) {
    const MessageFields& fields = composer.Fields();
    const MailType type = fields.MailType == 0 ? MailType::Html : MailType::Text;
    MessageSpec spec = ComposerMessageSpec(fields, composer.Options(), composer.AttachmentPaths(), outputPath, progress);
    spec.notes = notes;
    return CreateMessageFile(type, spec, errorText, cause);
}

}  // namespace quillpost
