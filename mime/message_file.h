#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mime/mail_type.h"
#include "mime/message_failure.h"
#include "mime/message_draft.h"
#include "mime/message_writer.h"
#include "platform/result.h"

namespace quillpost {

// A new writer for the mode; nothing when this build has none for it.
std::unique_ptr<MessageWriter> NewMessageWriter(MailType type);

// The one way the commands turn a draft into a message file: runs a new
// writer of the draft's type once. The failure's text is the one to show the
// user; its cause says why (the callers add it as the text's second line).
Result<void, MessageFailureCause> CreateMessageFile(const MessageDraft& draft, const MessageOutput& output);

// "Failed to create email.": the first line of every message failure.
std::string MessageFileErrorText();

// What the user is told when local references name no file: how many, the
// first few, and checkHint (where to see every reference). Empty when none.
std::string MissingReferencesWarning(const MessageNotes& notes, std::string_view checkHint);

}  // namespace quillpost
