#pragma once

#include <string>
#include <vector>

#include "app/settings_store.h"
#include "mime/message_spec.h"

namespace quillpost {

class SortListCtrl;

// The message that the composer's fields and attachment rows describe. Bcc is
// left out: blind copies never reach the file.
MessageSpec ComposerMessageSpec(const MessageFields& fields,
                                const std::vector<std::string>& attachments,
                                const std::string& outputPath, ProgressTarget* progress);

// Writes the message of the fields with the list's rows attached in the order
// shown; the writer is chosen by MailType (0 HTML, anything else plain text).
// On failure errorText holds the text to show.
bool WriteMessageFile(const MessageFields& fields, const SortListCtrl& attachmentList,
                      const std::string& outputPath, std::string& errorText,
                      ProgressTarget* progress);

}  // namespace quillpost
