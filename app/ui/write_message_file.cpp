#include "app/ui/write_message_file.h"

#include "app/ui/attachments.h"
#include "mime/message_file.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost {

MessageSpec ComposerMessageSpec(const MessageFields& fields,
                                const std::vector<std::string>& attachments,
                                const std::string& outputPath, ProgressTarget* progress) {
    MessageSpec spec;
    spec.sourcePath = fields.SourceFile;
    spec.subject = fields.MailSubject;
    spec.from = fields.MailFrom;
    spec.to = fields.MailTo;
    spec.cc = fields.MailCc;
    spec.progress = progress;
    spec.outputPath = outputPath;
    spec.attachments = attachments;
    return spec;
}

bool WriteMessageFile(const MessageFields& fields, const SortListCtrl& attachmentList,
                      const std::string& outputPath, std::string& errorText,
                      ProgressTarget* progress) {
    const MailType type = fields.MailType == 0 ? MailType::Html : MailType::Text;
    return CreateMessageFile(
        type,
        ComposerMessageSpec(fields, attachments::Paths(attachmentList), outputPath, progress),
        errorText);
}

}  // namespace quillpost
