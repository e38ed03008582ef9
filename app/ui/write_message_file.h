#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/settings_store.h"
#include "mime/message_draft.h"
#include "mime/message_failure.h"
#include "platform/result.h"

namespace quillpost {

class ComposerDialog;

// The message that the composer's fields, options and attachment rows
// describe.
MessageDraft ComposerDraft(const MessageFields& fields, const MailOptions& options,
                           const std::vector<std::string>& attachments);

// The composer's entry point to the writers: writes the message of its fields
// (as they stand, the caller copies the controls first) with the attachment
// rows in the order shown. The failure has the text to show and why; nothing
// is shown here.
Result<void, MessageFailureCause> WriteMessageFile(ComposerDialog& composer, const MessageOutput& output);

// Where the window's user sees every reference of the page.
inline constexpr std::string_view kCheckHint = "Help >> Check lists every reference.";

}  // namespace quillpost
