#pragma once

namespace quillpost {

class ComposerDialog;

// Create Email (1007): asks for an .eml path, writes the message under the
// progress window with the composer disabled, then shows the file in the file
// manager and/or opens it as the option switches say. Failures are shown in
// one warning box.
void RunCreateEmail(ComposerDialog& composer);

}  // namespace quillpost
