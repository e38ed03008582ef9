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

// Shows the open or save dialog (style: wxFD_OPEN or wxFD_SAVE with their
// flags). path holds the initial name and, on success, the chosen path; a
// default extension such as ".eml" is added to a name chosen without one.
// False when the user cancelled.
bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style, std::string& path,
                const std::string& default_extension = {});

// The path of a file to write, or nothing when the user cancelled. The chooser
// asks before replacing a name as typed; when the extension (without its dot)
// is added to a name typed without one, the file of that name is asked about
// here, and "No" goes back to the chooser, as its own question does.
std::optional<std::string> ChooseSavePath(wxWindow* owner, const FileFilter& filter, const std::string& extension);

// The same with several files chosen at once (wxFD_MULTIPLE is added).
bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style,
                std::vector<std::string>& paths);

// The wxWidgets wildcard of a filter list. "*.*" matches every file, also
// those without a dot in the name, as users of "All Files" expect.
wxString WildcardOf(const std::vector<FileFilter>& filters);

// Handles every event already waiting, without waiting for more.
void PumpMessages();

}  // namespace quillpost
