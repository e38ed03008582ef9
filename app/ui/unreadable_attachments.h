#pragma once

#include <string>

namespace quillpost {

class ComposerDialog;

// Before a message is written: when attachments of the list have disappeared
// or cannot be read since they were added, one box lists them and asks whether
// to go on without them. True to go on (also when every attachment can be read).
// question: the box's last line, such as "Create the email without them?".
bool ConfirmUnreadableAttachments(ComposerDialog& composer, const std::string& question);

}  // namespace quillpost
