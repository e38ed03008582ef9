// The Load Emails from File window with a file loaded and entries moved.
#include <wx/textctrl.h>

#include <fstream>
#include <memory>

#include "recipients/ui/load_emails_dialog.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "tests/screenshots/screenshot.h"

namespace quillpost::shots {

QUILLPOST_SCREENSHOT(load_emails) {
    const std::string path = camera.Scratch() + "/garden-club-members.csv";
    std::ofstream(path) << "Name,E-mail\n"
                           "Ann Smith,ann.smith@example.org\nbob@example.org\nCy Jones,cy@example.net\n"
                           "dee@example.com\nEd Green,ed.green@example.org\nFay Wong,fay@example.net\n"
                           "gus@example.org\nHal Brown,hal.brown@example.com\nivy@example.org\n"
                           "Jo March,jo.march@example.net\nkim@example.org\nLeo Park,leo@example.com\n";
    LoadEmailsDialog dialog(nullptr, {});
    dialog.LoadFile(path);
    RecipientListCtrl* found = dialog.List(LoadEmailsDialog::kIdFound);
    const auto move = [&](std::initializer_list<long> rows, int target) {
        found->SelectRows(0, found->GetItemCount() - 1, false);
        for (const long row : rows) found->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.MoveSelected(LoadEmailsDialog::kIdFound, target);
    };
    move({0, 1, 2}, LoadEmailsDialog::kIdToList);
    move({0}, LoadEmailsDialog::kIdCcList);
    move({0, 1}, LoadEmailsDialog::kIdBccList);
    // The scratch folder's name changes from run to run; the picture shows a usual one.
    if (auto* box = wxDynamicCast(dialog.FindWindow(LoadEmailsDialog::kIdPath), wxTextCtrl)) {
        box->ChangeValue("/home/ann/Documents/garden-club-members.csv");
    }
    found->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    found->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ShowForShot(&dialog);
    camera.Take("load-emails", &dialog);
}

}  // namespace quillpost::shots
