#include "mime/message_failure.h"

#include <cerrno>

#include "mime/file_streams.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/program_settings.h"
#include "platform/text.h"

namespace quillpost {

MessageFailureCause SourceFileProblem(const std::string& path) {
    const std::optional<FileStatus> info = path.empty() ? std::nullopt : StatusOf(path);
    if (!info) {
        // The empty path is tested first because StatusOf was not called for it and errno would be
        // left over from something else. Any other errno, such as EACCES, counts as unreadable.
        const bool missing = path.empty() || errno == ENOENT || errno == ENOTDIR;
        return {missing ? MessageFailure::SourceMissing : MessageFailure::SourceUnreadable, path};
    }
    if (info->kind == FileStatus::Kind::Folder) return {MessageFailure::SourceIsFolder, path};
    if (!InputFile::Open(path)) return {MessageFailure::SourceUnreadable, path};
    return {};
}

std::vector<std::string> UnreadableAttachments(const std::vector<std::string>& paths) {
    std::vector<std::string> unreadable;
    for (const std::string& path : paths) {
        if (!AttachmentProblem(path).empty()) unreadable.push_back(path);
    }
    return unreadable;
}

std::string AttachmentProblem(const std::string& path) {
    const std::optional<FileStatus> info = path.empty() ? std::nullopt : StatusOf(path);
    if (!info) {
        if (path.empty() || errno == ENOENT || errno == ENOTDIR) return "The file " + path + " does not exist.";
        return "The file " + path + " cannot be read.";
    }
    if (info->kind == FileStatus::Kind::Folder) return path + " is a folder, not a file.";
    // A pipe or a device would never end, or never begin.
    if (info->kind != FileStatus::Kind::Regular) return path + " is not a regular file.";
    if (!InputFile::Open(path)) return "The file " + path + " cannot be read.";
    return {};
}

std::string MessageFailureSentence(const MessageFailureCause& cause) {
    // Shown as a line of the log or the command line: no name may break it.
    const std::string path = EscapeControlCharacters(cause.path);
    switch (cause.kind) {
        case MessageFailure::None: return {};
        case MessageFailure::SourceMissing:
            return path.empty() ? "No source file is chosen." : "The file " + path + " does not exist.";
        case MessageFailure::SourceIsFolder: return path + " is a folder, not a file.";
        case MessageFailure::SourceUnreadable: return "The file " + path + " cannot be read.";
        case MessageFailure::OutputNotWritable:
            return "The folder " + DirectoryPart(path).value_or(path) + " cannot be written to.";
        case MessageFailure::DiskFull: return "The disk is full: " + path + " could not be written whole.";
        case MessageFailure::WriteFailed: return "The file " + path + " could not be written.";
        case MessageFailure::EmbeddedFileUnreadable:
            return "The file " + path + ", which the page shows, cannot be read.";
    }
    return {};
}

std::string AddCauseLine(std::string errorText, const MessageFailureCause& cause) {
    const std::string sentence = MessageFailureSentence(cause);
    if (sentence.empty()) return errorText;
    const size_t lineEnd = errorText.find('\n');
    // The sentence goes in before the first line end, so "A\n\nB" becomes "A\nsentence\n\nB". A
    // text of one line gets it at the end.
    errorText.insert(lineEnd == std::string::npos ? errorText.size() : lineEnd, "\n" + sentence);
    return errorText;
}

MessageFailure OutputFailureOf(int error, bool creating) {
    // A full disk is checked first, as it is the more useful answer whether the file was being
    // created or written.
    if (IsDiskFullError(error)) return MessageFailure::DiskFull;
    return creating ? MessageFailure::OutputNotWritable : MessageFailure::WriteFailed;
}

std::string MessageFailureText(const Failure<MessageFailureCause>& failure, std::string_view supportAddress) {
    std::string text = failure.text;
    if (const std::string help = ContactSupportSentence(supportAddress); !help.empty()) text += "\n\n" + help + ".";
    return AddCauseLine(std::move(text), failure.cause);
}

}  // namespace quillpost
