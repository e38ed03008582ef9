#include "app/ui/bring_forward.h"

#include <windows.h>

#include <wx/toplevel.h>

namespace quillpost {

// Windows has no launch ids: the later start lets the running one take the
// foreground (AllowSetForegroundWindow) before it asks.
std::string LaunchStartupId() { return {}; }

void BringWindowForward(wxTopLevelWindow& window, const std::string&) {
    if (window.IsIconized()) window.Iconize(false);
    if (!window.IsShown()) window.Show();
    const HWND handle = static_cast<HWND>(window.GetHandle());
    // A dialog open over the window (disabled while it is modal) is what comes forward.
    const HWND popup = GetLastActivePopup(handle);
    const HWND target = popup && IsWindowVisible(popup) ? popup : handle;
    SetForegroundWindow(target);
    BringWindowToTop(target);
}

}  // namespace quillpost
