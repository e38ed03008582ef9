#include "app/ui/attachments.h"

#include <wx/listctrl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "shell/path.h"
#include "widgets/sort_keys.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::attachments {

namespace {

namespace fs = std::filesystem;

// File names are bytes; this conversion keeps even invalid UTF-8 round-trip.
wxString PathText(const std::string& path) { return wxString(path.c_str(), *wxConvFileName); }
std::string PathBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(*wxConvFileName);
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool IsSymbolicLink(const std::string& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// One step along a link: its target when that exists, else nothing.
std::optional<std::string> LinkTarget(const std::string& link) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (error) return std::nullopt;
    if (target.is_relative()) target = fs::path(link).parent_path() / target;
    target = target.lexically_normal();
    if (!fs::exists(fs::symlink_status(target, error))) return std::nullopt;
    return target.string();
}

}  // namespace

void SetUpColumns(SortListCtrl& list) {
    list.InsertColumn(kFileColumn, "File", wxLIST_FORMAT_LEFT, list.FromDIP(140));
    list.InsertColumn(kSizeColumn, "Size", wxLIST_FORMAT_RIGHT, list.FromDIP(70));
    list.InsertColumn(kPathColumn, "Full Path", wxLIST_FORMAT_LEFT, list.FromDIP(315));
    list.SetColumnType(kSizeColumn, SortType::Size);
}

bool AddFile(SortListCtrl& list, const std::string& path) {
    if (path.empty()) return false;
    const wxString text = PathText(path);
    for (long row = 0; row < list.GetItemCount(); ++row) {
        if (list.GetItemText(row, kPathColumn) == text) return false;
    }
    const long row = list.InsertItem(list.GetItemCount(), PathText(FileNamePart(path)));
    if (row < 0) return false;
    list.SetItem(row, kSizeColumn, SizeText(FileSizeOf(path).value_or(0)));
    list.SetItem(row, kPathColumn, text);
    list.EnsureVisible(row);
    return true;
}

std::vector<std::string> Paths(const SortListCtrl& list) {
    std::vector<std::string> paths;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        paths.push_back(PathBytes(list.GetItemText(row, kPathColumn)));
    }
    return paths;
}

std::optional<std::string> FirstSelectedPath(const SortListCtrl& list) {
    const long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return std::nullopt;
    return PathBytes(list.GetItemText(row, kPathColumn));
}

int RemoveSelected(SortListCtrl& list) {
    int removed = 0;
    for (long row; (row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;) {
        if (!list.DeleteItem(row)) break;
        ++removed;
    }
    return removed;
}

void RemoveAll(SortListCtrl& list) {
    if (list.GetItemCount() > 0) list.DeleteAllItems();
}

std::vector<std::string> DroppedFilesToAdd(const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (std::string name : names) {
        if (name.empty() || IsDirectory(name)) continue;
        bool isFolder = false;
        // A cycle of links ends after the last step with the name reached.
        for (int step = 0; step < kMaxLinkSteps && IsSymbolicLink(name); ++step) {
            const auto target = LinkTarget(name);
            if (!target) break;  // a broken link is taken as itself
            name = *target;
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
    const auto first = std::find_if(names.begin(), names.end(),
                                    [](const std::string& name) { return !name.empty(); });
    if (first == names.end()) return std::nullopt;
    const auto extension = FileExtension(*first);
    if (!extension) return std::nullopt;
    if (EqualsIgnoringCase(*extension, ".htm") || EqualsIgnoringCase(*extension, ".html")) {
        return *first;
    }
    return std::nullopt;
}

bool IsOnList(const SortListCtrl& list, const wxPoint& screenPoint) {
    return list.GetScreenRect().Contains(screenPoint);
}

}  // namespace quillpost::attachments
