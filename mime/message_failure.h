#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quillpost {

// Why a message file could not be written, as far as the writer knows.
enum class MessageFailure {
    None,
    SourceMissing,           // the source file (or its folder) does not exist
    SourceIsFolder,          // the source path names a folder
    SourceUnreadable,        // the source exists but cannot be opened or read
    OutputNotWritable,       // the output file cannot be made in its folder
    DiskFull,                // no room left (or over quota) while writing
    WriteFailed,             // another failure writing the output
    EmbeddedFileUnreadable,  // a file the page shows cannot be read: its part is left out
};

struct MessageFailureCause {
    MessageFailure kind = MessageFailure::None;
    std::string path;  // the file the failure is about

    bool operator==(const MessageFailureCause&) const = default;
};

// What is wrong with a source file before writing: None when it is a regular
// file that can be opened for reading.
MessageFailureCause SourceFileProblem(const std::string& path);

// The attachments, in order, that can no longer be opened for reading (gone,
// a folder now, not a regular file, or unreadable): a writer would leave them out.
std::vector<std::string> UnreadableAttachments(const std::vector<std::string>& paths);

// Why the writers would leave the attachment out, as one sentence naming the
// path; empty when it is a regular file that can be opened for reading.
std::string AttachmentProblem(const std::string& path);

// The cause as one sentence for the user; empty for None.
std::string MessageFailureSentence(const MessageFailureCause& cause);

// The error text with the cause's sentence as its second line, after the
// first line ("Failed to create email."); the text as it is for None.
std::string AddCauseLine(std::string errorText, const MessageFailureCause& cause);

// A message failure as the user reads it: its text, the cause's sentence as
// the second line, and after an empty line where to get help (the program's
// support address; nothing when empty).
std::string MessageFailureText(const Failure<MessageFailureCause>& failure, std::string_view supportAddress);

// The failure that an errno from creating or writing the output means.
MessageFailure OutputFailureOf(int error, bool creating);

}  // namespace quillpost
