#pragma once

#include <wx/dialog.h>

#include <deque>
#include <functional>
#include <string>

#include "mime/skip_set.h"
#include "recipients/recipient_entry.h"

namespace quillpost {

class RecipientListCtrl;

// The "Load Emails from File" window: loads recipient files into a list of
// found recipients, from which the user moves entries into To, Cc and Bcc
// lists. After OK, Result() holds copies of the three lists.
class LoadEmailsDialog : public wxDialog {
public:
    // Asks the user for a file to load; false when cancelled.
    using ChooseFile = std::function<bool(wxWindow* owner, std::string& path)>;

    enum Id : int {
        kIdPath = 1118,
        kIdChooseFile = 1119,
        kIdFound = 1020,
        kIdToList = 1121,
        kIdCcList = 1122,
        kIdBccList = 1123,
        kIdMoveToTo = 1024,
        kIdMoveToCc = 1025,
        kIdMoveToBcc = 1026,
        kIdBackFromTo = 1129,
        kIdBackFromCc = 1128,
        kIdBackFromBcc = 1027,
        kIdSummary = 1124,
        kIdFoundCount = 1125,
        kIdToCount = 1126,
        kIdCcCount = 1127,
        kIdBccCount = 1130,
    };

    LoadEmailsDialog(wxWindow* parent, ChooseFile chooseFile);
    ~LoadEmailsDialog() override;

    // Loads a file as the "..." button does after the choice (and Enter in
    // the File box with the path typed there): the entries whose address is
    // new to this window go to the end of the found list, and the line under
    // the help tells what the file held. A file that cannot be loaded is
    // reported and changes nothing.
    bool LoadFile(const std::string& path);
    // What the last load read (see RecipientLoadSummary).
    std::string Summary() const;

    // The moves of the buttons and double clicks.
    void MoveSelected(int fromList, int toList);

    RecipientListCtrl* List(int id) const;
    const RecipientLists& Result() const { return result_; }

private:
    void BindCommands();
    void OnChooseFile();
    void OnPathEntered();
    void ShowCounts();
    void OnOk();
    bool FocusInList() const;

    ChooseFile chooseFile_;
    std::deque<RecipientEntry> entries_;  // a deque: the lists point into it
    SkipSet addresses_;                   // every address loaded so far
    RecipientLists result_;
};

}  // namespace quillpost
