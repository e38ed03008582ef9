// The help book in its window.
#include "shell/ui/desktop_shell.h"
#include "tests/screenshots/screenshot.h"

namespace quillpost::shots {

QUILLPOST_SCREENSHOT(help) {
    DesktopShell shell(InstalledHelpBook());
    if (!shell.ShowHelp(ShowMode::Normal)) {
        std::printf("FAILED help: the help book is not installed\n");
        return;
    }
    // ShowHelp returns only whether it worked, so the window is looked up by title among all
    // top-level windows of the program.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (!top || top->GetTitle() != kHelpWindowTitle) continue;
        ShowForShot(top);
        camera.Take("help", top);
    }
    // Closed so that it does not stay open during later shots.
    shell.CloseHelp();
}

}  // namespace quillpost::shots
