#pragma once

#include <string>

namespace quillpost {

// How the window of an opened document should appear. Other programs decide
// for themselves on Linux desktops; our own help window honours it.
enum class ShowMode { Normal, Maximized };

// Every effect on the desktop outside our own windows goes through here, so
// that window tests can record them instead of starting programs.
class ShellActions {
public:
    virtual ~ShellActions() = default;

    // Opens a file or folder path, a web address or a mail link with the
    // desktop's program for it. True when a program was started.
    virtual bool OpenWithShell(const std::string& target, ShowMode mode) = 0;

    // Opens the file manager on the folder of the path with the file selected.
    virtual void SelectInExplorer(const std::string& path) = 0;

    // Opens the help window, or brings the open one to the front (restoring
    // it when minimised). False when the help book cannot be found.
    virtual bool ShowHelp(ShowMode mode) = 0;

    // Asks an open help window to close; it closes on its own time.
    virtual void CloseHelp() = 0;
};

}  // namespace quillpost
