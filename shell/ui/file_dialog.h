#pragma once

#include <wx/filedlg.h>

#include <optional>
#include <string>
#include <vector>

namespace quillpost {

struct FileFilter {
    std::string label;    // "HTML Files (*.htm;*.html)"
    std::string pattern;  // "*.htm;*.html"
};

// What a dialog says it is for and where it starts; empty members leave the
// toolkit's own choice.
struct FileDialogPlace {
    std::string title;   // "Add attachments"
    std::string folder;  // the folder shown first
};

// Shows the open or save dialog (style: wxFD_OPEN or wxFD_SAVE with their
// flags). path holds the initial name and, on success, the chosen path; a
// default extension such as ".eml" is added to a name chosen without one.
// False when the user cancelled.
bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style, std::string& path,
                const std::string& defaultExtension = {}, const FileDialogPlace& place = {});

// The path of a file to write, or nothing when the user cancelled. The chooser
// asks before replacing a name as typed; when the extension (without its dot)
// is added to a name typed without one, the file of that name is asked about
// here, and "No" goes back to the chooser, as its own question does.
// name: the name proposed at first (may be empty).
std::optional<std::string> ChooseSavePath(wxWindow* owner, const FileFilter& filter, const std::string& extension,
                                          const FileDialogPlace& place = {}, const std::string& name = {});

// The same with several files chosen at once (wxFD_MULTIPLE is added).
bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style, std::vector<std::string>& paths,
                const FileDialogPlace& place = {});

// The wxWidgets wildcard of a filter list. "*.*" matches every file, also
// those without a dot in the name, as users of "All Files" expect.
wxString WildcardOf(const std::vector<FileFilter>& filters);

// Handles every event already waiting, without waiting for more.
void PumpMessages();

}  // namespace quillpost
