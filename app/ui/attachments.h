#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillpost {

class ComposerDialog;
class SortListCtrl;

// The composer's attachment list: "File", "Size" and "Full Path" rows over a
// SortListCtrl; the full path identifies a row.
namespace attachments {

enum Column { kFileColumn = 0, kSizeColumn = 1, kPathColumn = 2 };

// How many shortcuts a dropped name is followed through before it is taken as it is.
inline constexpr int kMaxLinkSteps = 8;

// The columns "File", "Size" (sorted as sizes) and "Full Path". Their widths
// follow the list's font (140, 70 and 315 pixels in Tahoma 8); "Size" is wide
// enough for its longest text beside the sort arrow, and "Full Path" takes the
// rest of the list's width (never less than "File").
void SetUpColumns(SortListCtrl& list);

// Appends a row for the file unless a row has exactly this path (file names are
// case-sensitive); after a sort by the user the row goes where that sort puts
// it. Scrolls it into view. Returns whether a row was added.
bool AddFile(SortListCtrl& list, const std::string& path);

// The first selected row's full path.
std::optional<std::string> FirstSelectedPath(const SortListCtrl& list);

// Deletes every selected row; returns how many.
int RemoveSelected(SortListCtrl& list);

// The files that a drop on the list adds, in order: folders are skipped and
// shortcuts (symbolic links; shell links on Windows) are followed (at most
// kMaxLinkSteps); a shortcut to a folder is skipped, one that cannot be
// followed is taken itself.
std::vector<std::string> DroppedFilesToAdd(const std::vector<std::string>& names);

// The page that a drop elsewhere on the window makes the source: the first name
// when it ends in .htm or .html (any case), else nothing.
std::optional<std::string> DroppedSourcePage(const std::vector<std::string>& names);

// The composer's commands on its list.
void AddByDialog(ComposerDialog& composer);         // Add (1003, Ins)
void RemoveSelectedRows(ComposerDialog& composer);  // Remove (1082)
void RemoveAllRows(ComposerDialog& composer);       // Remove All (32781)
void OpenSelected(ComposerDialog& composer);        // Open (32777), double click
void BrowseSelected(ComposerDialog& composer);      // Browse (32780)
// Files dropped on the window: on the list they are added, elsewhere a first
// HTML page becomes the source file.
void DropFiles(ComposerDialog& composer, const std::vector<std::string>& names, bool onList);

}  // namespace attachments
}  // namespace quillpost
