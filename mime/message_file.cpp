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
    return nullptr;
}

std::string MessageFileErrorText() {
    std::string text = "Failed to create email.";
    const std::string support = ProgramSettings::Installed().Value("support_address");
    if (const std::string help = ContactSupportSentence(support); !help.empty()) text += "\n\n" + help + ".";
    return text;
}

std::string MissingReferencesWarning(const MessageNotes& notes, std::string_view checkHint) {
    const std::vector<std::string>& missing = notes.missingReferences;
    if (missing.empty()) return {};
    constexpr std::size_t kNamed = 3;
    const bool one = missing.size() == 1;
    std::string text = std::to_string(missing.size());
    text += one ? " local reference names no file and stays" : " local references name no file and stay";
    text += " as written, so readers show nothing there: ";
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) {
        if (i > 0) text += ", ";
        text += missing[i];
    }
    if (missing.size() > kNamed) text.append(" and ").append(std::to_string(missing.size() - kNamed)).append(" more");
    text += ".";
    if (!checkHint.empty()) text.append(" ").append(checkHint);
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
    if (cause) *cause = writer ? writer->Failure() : MessageFailureCause{};
    return succeeded;
}

}  // namespace quillpost
