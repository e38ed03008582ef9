#include "mime/message_file.h"

#include "mime/html_message_writer.h"
#include "mime/text_message_writer.h"
#include "platform/text.h"

namespace quillpost {

std::unique_ptr<MessageWriter> NewMessageWriter(MailType type) {
    switch (type) {
        case MailType::Text: return std::make_unique<TextMessageWriter>();
        case MailType::Html: return std::make_unique<HtmlMessageWriter>();
    }
    return nullptr;
}

std::string MessageFileErrorText() { return "Failed to create email."; }

namespace {

// The first few names, then how many more.
std::string FirstNames(const std::vector<std::string>& names) {
    constexpr std::size_t kNamed = 3;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    if (names.size() > kNamed) text.append(" and ").append(std::to_string(names.size() - kNamed)).append(" more");
    return text;
}

}  // namespace

std::string MissingReferencesWarning(const MessageNotes& notes, std::string_view checkHint) {
    const std::vector<std::string>& missing = notes.missingReferences;
    std::string text;
    if (!missing.empty()) {
        text = std::to_string(missing.size());
        text += missing.size() == 1 ? " local reference names no file and stays"
                                    : " local references name no file and stay";
        text += " as written, so readers show nothing there: " + FirstNames(missing) + ".";
    }
    if (!notes.unreadableFiles.empty()) {
        std::vector<std::string> paths;
        for (const std::string& path : notes.unreadableFiles) paths.push_back(EscapeControlCharacters(path));
        if (!text.empty()) text += " ";
        text += std::to_string(paths.size());
        text += paths.size() == 1 ? " file the page shows could not be read and is"
                                  : " files the page shows could not be read and are";
        text += " left out of the message, so readers show nothing there: " + FirstNames(paths) + ".";
    }
    if (!text.empty() && !checkHint.empty()) text.append(" ").append(checkHint);
    return text;
}

Result<void, MessageFailureCause> CreateMessageFile(const MessageDraft& draft, const MessageOutput& output) {
    std::unique_ptr<MessageWriter> writer = NewMessageWriter(draft.type);
    if (!writer) return Failure<MessageFailureCause>{MessageFileErrorText(), {}};
    writer->Draft() = draft;
    writer->Output() = output;
    Result<void, MessageFailureCause> written = writer->CreateMessage();
    if (!written) return Failure<MessageFailureCause>{MessageFileErrorText(), written.error().cause};
    return {};
}

}  // namespace quillpost
