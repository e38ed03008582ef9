/*
 * Chooses the writer for a mail type, runs it once on a copy of the message fields and reports the
 * outcome. A failure gives the caller a general text and, on request, the cause.
 */
#include "mime/message_file.h"

#include "mime/html_message_writer.h"
#include "mime/text_message_writer.h"
#include "platform/program_settings.h"

namespace quillpost {

std::unique_ptr<MessageWriter> NewMessageWriter(MailType type) {
    switch (type) {
    case MailType::Text:
        return std::make_unique<TextMessageWriter>();
    case MailType::Html:
        return std::make_unique<HtmlMessageWriter>();
    }
    // Reached when the value matches no enumerator, for example after a cast from a stored number.
    return nullptr;
}

std::string MessageFileErrorText() {
    std::string text = "Failed to create email.";
    const std::string support = ProgramSettings::Installed().Value("support_address");
    if (!support.empty()) text += "\n\nTo get help, please contact <" + support + ">.";
    return text;
}

bool CreateMessageFile(MailType type, const MessageSpec& spec, std::string& errorText,
                       MessageFailureCause* cause) {
    std::unique_ptr<MessageWriter> writer = NewMessageWriter(type);
    bool succeeded = false;
    if (writer) {
        writer->Spec() = spec;
        succeeded = writer->CreateMessage();
    }
    if (!succeeded) errorText = MessageFileErrorText();
    // The cause is copied before the writer is destroyed. Without a writer the call fails, yet the
    // cause stays None.
    if (cause) *cause = writer ? writer->Failure() : MessageFailureCause{};
    return succeeded;
}

}  // namespace quillpost
