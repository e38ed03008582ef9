#pragma once

#include <string>

#include "shell/shell_actions.h"

class wxBookCtrlBase;
class wxTopLevelWindow;
class wxRect;

namespace quillpost {

// The desktop's program for a file or folder path, a web address or a mail
// link; when there is none, the program for web pages. A ShellResult.
int OpenOnDesktop(const std::string& target, ShowMode mode);

// The file manager on the folder of the path with the file selected; without
// one, the folder opened. Never waits for the file manager.
void ShowInFileManager(const std::string& path);

// Whether the window takes the keyboard focus when it is first shown.
void SetTakesFocusWhenShown(wxTopLevelWindow& window, bool take);

// The window's frame on the screen as the window system has it now (the
// toolkit may not have heard yet where a window manager placed a new window).
wxRect PlacedFrame(const wxTopLevelWindow& window);

// False where the window system places every window itself and a program
// cannot put one beside another (Wayland).
bool CanPlaceWindows();

// How wide the book must be to show all its tabs side by side, none behind a
// scroll arrow.
int TabsWidth(wxBookCtrlBase& book);

}  // namespace quillpost
