#include "app/ui/attachments.h"

#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>

#include "app/ui/composer_dialog.h"
#include "platform/path.h"
#include "platform/shortcut.h"
#include "shell/ui/file_dialog.h"
#include "widgets/sort_keys.h"
#include "widgets/ui/sort_list_ctrl.h"
#include "platform/text.h"

namespace quillpost::attachments {

namespace {

wxString Text(const std::string& bytes) { return wxString::FromUTF8(bytes); }
std::string Bytes(const wxString& text) { return text.utf8_string(); }

// After an Add or a drop, the first file added is the one row selected and
// focused, so that Remove applies to it and the arrow keys move from it.
void AddFilesAndSelectFirst(ComposerDialog& composer, SortListCtrl& list, const std::vector<std::string>& paths) {
    std::optional<wxString> first;
    for (const std::string& path : paths) {
        if (AddFile(list, path) && !first) first = Text(path);
    }
    if (!first) return;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        const bool chosen = list.GetItemText(row, kPathColumn) == *first;
        list.SetItemState(row, chosen ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        if (chosen) list.EnsureVisible(row);
    }
    composer.UpdateRemoveButton();
}

}  // namespace

void SetUpColumns(SortListCtrl& list) {
    // Dialog units of the list's font: 112, 56 and 252 are the pixels above in Tahoma 8.
    const auto width = [&list](int dialogUnits) { return list.ConvertDialogToPixels(wxSize(dialogUnits, 0)).x; };
    const int padding = 2 * list.GetCharWidth();
    const int arrow = list.GetCharHeight() + padding;
    const int sizeWidth = std::max(
        {width(56), list.GetTextExtent("1000.0 KB").x + padding, list.GetTextExtent("Size").x + padding + arrow});
    list.AppendColumn("File", wxLIST_FORMAT_LEFT, width(112));
    list.AppendColumn("Size", wxLIST_FORMAT_RIGHT, sizeWidth);
    list.AppendColumn("Full Path", wxLIST_FORMAT_LEFT, width(252));
    list.SetColumnType(kSizeColumn, SortType::Size);
    // "Full Path" takes what the list's width leaves, also when that changes
    // (never less than "File" has).
    const auto fit = [&list, width] {
        // A vertical scroll bar may come with more rows; the columns leave room for it.
        const int room = list.GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list);
        const int rest = room - list.GetColumnWidth(kFileColumn) - list.GetColumnWidth(kSizeColumn);
        list.SetColumnWidth(kPathColumn, std::max(width(112), rest));
    };
    fit();
    list.Bind(wxEVT_SIZE, [fit](wxSizeEvent& event) {
        fit();
        event.Skip();
    });
}

bool AddFile(SortListCtrl& list, const std::string& path) {
    const wxString text = Text(path);
    if (text.empty()) return false;  // nothing to add, or a name that is not UTF-8
    for (long row = 0; row < list.GetItemCount(); ++row) {
        if (SamePath(Bytes(list.GetItemText(row, kPathColumn)), path)) return false;
    }
    const long row = list.InsertItem(list.GetItemCount(), Text(FileNamePart(path)));
    if (row < 0) return false;
    // A file whose size cannot be read is still added, with the text for size 0.
    list.SetItem(row, kSizeColumn, SizeText(FileSizeOf(path).value_or(0)));
    list.SetItem(row, kPathColumn, text);
    // Sorting moves rows, so the index from InsertItem may then belong to another file. The new
    // row is found again by its path, which no other row has after the check above.
    long shown = row;
    if (list.SortColumn() >= 0) {
        list.Sort(list.SortColumn(), list.SortAscending());
        for (shown = 0; shown < list.GetItemCount() && list.GetItemText(shown, kPathColumn) != text; ++shown) {
        }
    }
    list.EnsureVisible(shown);
    return true;
}

std::optional<std::string> FirstSelectedPath(const SortListCtrl& list) {
    const long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return std::nullopt;
    return Bytes(list.GetItemText(row, kPathColumn));
}

int RemoveSelected(SortListCtrl& list) {
    int removed = 0;
    // Each deletion shifts the rows below it, so the search starts again from the top. A failed
    // deletion must end the loop, or the same row would be found forever.
    for (long row; (row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;) {
        if (!list.DeleteItem(row)) break;
        ++removed;
    }
    return removed;
}

std::vector<std::string> DroppedFilesToAdd(const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (std::string name : names) {
        if (name.empty() || IsDirectory(name)) continue;
        bool isFolder = false;
        // A cycle of shortcuts ends after the last step with the name reached.
        for (int step = 0; step < kMaxLinkSteps && IsShortcut(name); ++step) {
            const auto target = ShortcutTarget(name);
            if (!target) break;  // a broken shortcut is taken as itself
            name = *target;
            // Checked after each step, so a chain of shortcuts that leads to a folder adds
            // nothing, however many steps it takes within the limit.
            if (IsDirectory(name)) {
                isFolder = true;
                break;
            }
        }
        if (!isFolder) files.push_back(name);
    }
    return files;
}

std::optional<std::string> DroppedSourcePage(const std::vector<std::string>& names) {
    const auto first = std::find_if(names.begin(), names.end(), [](const std::string& name) { return !name.empty(); });
    if (first == names.end()) return std::nullopt;
    const auto extension = FileExtension(*first);
    if (!extension) return std::nullopt;
    if (EqualsIgnoringCase(*extension, ".htm") || EqualsIgnoringCase(*extension, ".html")) {
        return *first;
    }
    return std::nullopt;
}

void AddByDialog(ComposerDialog& composer) {
    SortListCtrl* list = composer.AttachmentList();
    if (!list) return;
    wxBusyCursor wait;
    std::vector<std::string> paths;
    if (!FileDialog(&composer, {{"All Files", "*.*"}}, wxFD_OPEN | wxFD_FILE_MUST_EXIST, paths,
                    {"Add attachments", composer.DialogFolder()})) {
        return;
    }
    PumpMessages();
    AddFilesAndSelectFirst(composer, *list, paths);
}

void RemoveSelectedRows(ComposerDialog& composer) {
    if (SortListCtrl* list = composer.AttachmentList()) RemoveSelected(*list);
    // Set here directly, so that the button does not depend on the list sending a deselection
    // event for a deleted row.
    composer.UpdateRemoveButton();
}

void RemoveAllRows(ComposerDialog& composer) {
    SortListCtrl* list = composer.AttachmentList();
    if (list && list->GetItemCount() > 0) list->DeleteAllItems();
    composer.UpdateRemoveButton();
}

void OpenSelected(ComposerDialog& composer) {
    const SortListCtrl* list = composer.AttachmentList();
    const auto path = list ? FirstSelectedPath(*list) : std::nullopt;
    if (!path) return;
    wxBusyCursor wait;
    composer.Shell().OpenWithShell(*path, ShowMode::Normal);
}

void BrowseSelected(ComposerDialog& composer) {
    const SortListCtrl* list = composer.AttachmentList();
    const auto path = list ? FirstSelectedPath(*list) : std::nullopt;
    if (!path) return;
    wxBusyCursor wait;
    composer.Shell().SelectInExplorer(*path);
}

void DropFiles(ComposerDialog& composer, const std::vector<std::string>& names, bool onList) {
    if (!onList) {
        const auto page = DroppedSourcePage(names);
        if (!page) return;
        composer.Fields().sourceFile = *page;
        // SetValue, not ChangeValue: the change enables Open.
        if (auto* edit = wxDynamicCast(composer.FindWindow(kIdSourceFile), wxTextCtrl)) {
            edit->SetValue(Text(*page));
        }
        return;
    }
    SortListCtrl* list = composer.AttachmentList();
    if (!list) return;
    AddFilesAndSelectFirst(composer, *list, DroppedFilesToAdd(names));
}

}  // namespace quillpost::attachments
