#pragma once

#include <string>

namespace quillpost {

// How the window of an opened document should appear. Other programs decide
// for themselves on Linux desktops; our own help window honours it. Beside:
// next to the program's main window, leaving the keyboard focus there.
enum class ShowMode { Normal, Maximized, Beside };

// What opening a target came to, numbered as the Windows shell numbers its
// results, so that the messages keyed by them hold on every desktop: above 32
// a program was started; the rest name why nothing was.
enum ShellResult : int {
    kShellOutOfResources = 0,
    kShellFileNotFound = 2,
    kShellPathNotFound = 3,
    kShellAccessDenied = 5,
    kShellOutOfMemory = 8,
    kShellBadProgram = 11,
    kShellSharingViolation = 26,
    kShellAssociationIncomplete = 27,
    kShellDdeTimeout = 28,
    kShellDdeFailed = 29,
    kShellDdeBusy = 30,
    kShellNoAssociation = 31,
    kShellLibraryNotFound = 32,
    kShellStarted = 42,
};

constexpr bool ShellStarted(int result) { return result > 32; }

// Every effect on the desktop outside our own windows goes through here, so
// that window tests can record them instead of starting programs.
class ShellActions {
public:
    virtual ~ShellActions() = default;

    // Opens a file or folder path, a web address or a mail link with the
    // desktop's program for it: a ShellResult, above 32 when a program was started.
    virtual int OpenWithShell(const std::string& target, ShowMode mode) = 0;

    // Opens the file manager on the folder of the path with the file selected.
    virtual void SelectInExplorer(const std::string& path) = 0;

    // Opens the help window, or brings the open one to the front (restoring
    // it when minimised). False when the help book cannot be found.
    virtual bool ShowHelp(ShowMode mode) = 0;

    // Asks an open help window to close; it closes on its own time.
    virtual void CloseHelp() = 0;
};

}  // namespace quillpost
