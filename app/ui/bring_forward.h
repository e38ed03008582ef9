#pragma once

#include <string>

class wxTopLevelWindow;

namespace quillpost {

// This start's launch id for the running instance: the one the desktop's
// launcher gave, else on X11 one made from the display server's clock now, so
// that the window manager sees a fresh request of the user. Empty when there is none.
std::string LaunchStartupId();

// Brings the window to the front as far as the window manager allows for that
// launch id: restored if iconized, shown, raised and given the focus; a dialog
// open over it comes forward with it. Ends the launcher's busy feedback for the id.
void BringWindowForward(wxTopLevelWindow& window, const std::string& startupId);

}  // namespace quillpost
