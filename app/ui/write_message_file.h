#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/settings_store.h"
#include "mime/message_failure.h"
#include "mime/message_spec.h"

namespace quillpost {

class ComposerDialog;

// The message that the composer's fields, options and attachment rows
// describe. Bcc is left out: blind copies never reach the file.
MessageSpec ComposerMessageSpec(const MessageFields& fields, const MailOptions& options,
                                const std::vector<std::string>& attachments,
                                const std::string& outputPath, ProgressTarget* progress);

// The composer's entry point to the writers: writes the message of its fields
// (as they stand, the caller copies the controls first) with the attachment
// rows in the order shown. MailType 0 takes the HTML writer, any other value
// the plain-text one. On failure errorText holds the text to show and cause,
// when asked for, why; nothing is shown here.
bool WriteMessageFile(ComposerDialog& composer, const std::string& outputPath,
                      std::string& errorText, ProgressTarget* progress,
                      MessageFailureCause* cause = nullptr, MessageNotes* notes = nullptr);

// Where the window's user sees every reference of the page.
inline constexpr std::string_view kCheckHint = "Help >> Check lists every reference.";

}  // namespace quillpost
