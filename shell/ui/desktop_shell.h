#pragma once

#include <memory>
#include <string>

#include <wx/weakref.h>

#include "shell/shell_actions.h"

class wxFileConfig;
class wxHtmlHelpController;
class wxWindow;

namespace quillpost {
class HelpController;
}

namespace quillpost {

// The title by which the help window is found, to raise or close it.
inline constexpr char kHelpWindowTitle[] = "Quillpost Help";

// The desktop's own programs (desktop_launch.h: GIO and the file manager over
// D-Bus on Linux, the shell and Explorer on Windows), the default web page
// program as a fallback, and the help book in a window of ours.
class DesktopShell : public ShellActions {
public:
    // helpBook: the .hhp project of the help; empty when it is not installed.
    explicit DesktopShell(std::string helpBook);
    ~DesktopShell() override;

    int OpenWithShell(const std::string& target, ShowMode mode) override;
    void SelectInExplorer(const std::string& path) override;
    bool ShowHelp(ShowMode mode) override;
    void CloseHelp() override;

private:
    std::string helpBook_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    std::unique_ptr<wxFileConfig> helpLayout_;
    std::unique_ptr<HelpController> help_;
    // The help as a pane of the main window where windows cannot be placed.
    wxWeakRef<wxWindow> docked_;
};

// The help project of the installed program, if it is there.
std::string InstalledHelpBook();

}  // namespace quillpost
