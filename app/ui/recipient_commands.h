#pragma once

namespace quillpost {

class ComposerDialog;

// The composer's recipient tools that work on its To, Cc and Bcc fields.
namespace recipient_commands {

// "Load Emails from File": the window, then the merge of its lists after OK.
void LoadFromFile(ComposerDialog& composer);

// Remove To, Cc, Bcc or All (the command ids 32792 to 32795).
void Remove(ComposerDialog& composer, int command);

// Save To, Cc, Bcc or All (the command ids 32796 to 32799) to a CSV file.
void Save(ComposerDialog& composer, int command);

}  // namespace recipient_commands
}  // namespace quillpost
