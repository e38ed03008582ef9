#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mime/mail_type.h"
#include "mime/message_failure.h"
#include "mime/message_spec.h"
#include "mime/message_writer.h"

namespace quillpost {

// A new writer for the mode; nothing when this build has none for it.
std::unique_ptr<MessageWriter> NewMessageWriter(MailType type);

// The one way the commands turn message fields into a message file: runs a
// new writer once. On failure errorText holds the text to show the user and,
// when asked for, cause says why (the window adds it as the text's second line).
bool CreateMessageFile(MailType type, const MessageSpec& spec, std::string& errorText,
                       MessageFailureCause* cause = nullptr);

// "Failed to create email.", an empty line and where to get help.
std::string MessageFileErrorText();

// What the user is told when local references name no file: how many, the
// first few, and checkHint (where to see every reference). Empty when none.
std::string MissingReferencesWarning(const MessageNotes& notes, std::string_view checkHint);

}  // namespace quillpost
