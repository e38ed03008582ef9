#include "shell/ui/file_dialog.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "platform/path.h"

namespace quillpost {

// Labels and patterns alternate between bars, as wxFileDialog reads them: "Text" with "*.txt",
// then "All Files" with "*.*", gives "Text|*.txt|All Files|*".
wxString WildcardOf(const std::vector<FileFilter>& filters) {
    wxString wildcard;
    for (const auto& filter : filters) {
        if (!wildcard.empty()) wildcard += "|";
        const std::string pattern = filter.pattern == "*.*" ? "*" : filter.pattern;
        wildcard += wxString::FromUTF8(filter.label) + "|" + wxString::FromUTF8(pattern);
    }
    return wildcard;
}

namespace {

wxString TitleOf(const FileDialogPlace& place) {
    return place.title.empty() ? wxString(wxFileSelectorPromptStr) : wxString::FromUTF8(place.title);
}

}  // namespace

bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style, std::string& path,
                const std::string& defaultExtension, const FileDialogPlace& place) {
    // A name given with its folder (a path chosen before) starts in that folder.
    std::string folder = place.folder;
    std::string name = path;
    if (const auto directory = DirectoryPart(path)) {
        folder = *directory;
        name = FileNamePart(path);
    }
    wxFileDialog dialog(owner, TitleOf(place), wxString::FromUTF8(folder), wxString::FromUTF8(name),
                        WildcardOf(filters), style & ~wxFD_MULTIPLE);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK) return false;
    // GTK's chooser can confirm a name before it has resolved the whole path.
    wxString full = dialog.GetPath();
    if (full.empty() && !dialog.GetFilename().empty()) {
        full = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    }
    std::string chosen = full.utf8_string();
    if (chosen.empty()) return false;
    if (!defaultExtension.empty() && !FileExtension(chosen)) chosen += defaultExtension;
    path = chosen;
    return true;
}

std::optional<std::string> ChooseSavePath(wxWindow* owner, const FileFilter& filter, const std::string& extension,
                                          const FileDialogPlace& place, const std::string& name) {
    std::string path = name;
    for (;;) {
        // No default extension is passed, so a name typed without one comes back unchanged and the
        // extended name can be checked below.
        if (!FileDialog(owner, {filter}, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path, {}, place)) return std::nullopt;
        if (FileExtension(path)) return path;
        const std::string withExtension = path + "." + extension;
        if (!FileExists(withExtension)) return withExtension;
        const wxString question = wxString::Format("%s already exists.\nDo you want to replace it?",
                                                   wxString::FromUTF8(FileNamePart(withExtension)));
        // Any answer but Yes loops with path still holding the typed name, so the chooser proposes
        // it again.
        if (wxMessageBox(question, "Quillpost", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, owner) == wxYES) {
            return withExtension;
        }
    }
}

bool FileDialog(wxWindow* owner, const std::vector<FileFilter>& filters, long style, std::vector<std::string>& paths,
                const FileDialogPlace& place) {
    wxFileDialog dialog(owner, TitleOf(place), wxString::FromUTF8(place.folder), wxEmptyString, WildcardOf(filters),
                        style | wxFD_MULTIPLE);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK) return false;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    if (chosen.empty()) return false;
    paths.clear();
    for (const auto& one : chosen) paths.push_back(one.utf8_string());
    return true;
}

void PumpMessages() {
    // With true, a call from inside another Yield does nothing instead of asserting.
    if (wxTheApp) wxTheApp->Yield(true);
}

}  // namespace quillpost
