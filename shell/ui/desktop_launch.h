#pragma once

#include <string>

#include "shell/shell_actions.h"

class wxTopLevelWindow;

namespace quillpost {

// The desktop's program for a file or folder path, a web address or a mail
// link; when there is none, the program for web pages. A ShellResult.
int OpenOnDesktop(const std::string& target, ShowMode mode);

// The file manager on the folder of the path with the file selected; without
// one, the folder opened. Never waits for the file manager.
void ShowInFileManager(const std::string& path);

// Whether the window takes the keyboard focus when it is first shown.
void SetTakesFocusWhenShown(wxTopLevelWindow& window, bool take);

}  // namespace quillpost
