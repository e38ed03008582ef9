/*
 * Lets the user load recipient files and sort the entries into To, Cc and Bcc. LoadFile stores new
 * entries in entries_ and puts pointers to them into the found list; MoveSelected passes those
 * pointers between lists without copying an entry. OnOk copies what the three target lists hold
 * into result_ and closes the window.
 */
#include "recipients/ui/load_emails_dialog.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "recipients/recipient_file.h"
#include "recipients/ui/recipient_list_ctrl.h"

namespace quillpost {
namespace {

constexpr char kTemplate[] = "221";
const wxSize kTemplateSize{376, 297};  // dialog units

// Each target list with the buttons that move entries into it and back.
struct ListMoves {
    int list;
    int into;
    int back;
};
// BindCommands wires the buttons and double clicks from this table, so a target's three ids must
// belong together.
constexpr ListMoves kTargets[] = {
    {LoadEmailsDialog::kIdToList, LoadEmailsDialog::kIdMoveToTo, LoadEmailsDialog::kIdBackFromTo},
    {LoadEmailsDialog::kIdCcList, LoadEmailsDialog::kIdMoveToCc, LoadEmailsDialog::kIdBackFromCc},
    {LoadEmailsDialog::kIdBccList, LoadEmailsDialog::kIdMoveToBcc, LoadEmailsDialog::kIdBackFromBcc},
};

// Copies the entries themselves, so that the result does not depend on entries_.
std::vector<RecipientEntry> CopiesOf(const RecipientListCtrl::Rows& rows) {
    std::vector<RecipientEntry> copies;
    copies.reserve(rows.size());
    for (const RecipientEntry* entry : rows) copies.push_back(*entry);
    return copies;
}

}  // namespace

LoadEmailsDialog::LoadEmailsDialog(wxWindow* parent, ChooseFile choose_file)
    : choose_file_(std::move(choose_file)) {
    wxXmlResource::Get()->LoadDialog(this, parent, kTemplate);
    SetClientSize(ConvertDialogToPixels(kTemplateSize));
    BindCommands();
    if (wxWindow* choose = FindWindow(kIdChooseFile)) choose->SetFocus();
}

LoadEmailsDialog::~LoadEmailsDialog() = default;

void LoadEmailsDialog::BindCommands() {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseFile(); }, kIdChooseFile);
    for (const ListMoves& target : kTargets) {
        Bind(wxEVT_BUTTON, [this, target](wxCommandEvent&) { MoveSelected(kIdFound, target.list); }, target.into);
        Bind(wxEVT_BUTTON, [this, target](wxCommandEvent&) { MoveSelected(target.list, kIdFound); }, target.back);
        Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, target](wxListEvent&) { MoveSelected(target.list, kIdFound); },
             target.list);
    }
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { MoveSelected(kIdFound, kIdToList); }, kIdFound);
    // The handler does not skip the event, so the dialog's own OK handling does not run and OnOk
    // has to end the dialog itself.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    // In a list, Enter presses the default button as in a list box; only a double click moves.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // The hook sees the key before the focused list does, which would otherwise report Enter
        // as an activated row and move it. Enter with a modifier, or with the focus outside the
        // lists, goes on as usual.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE &&
            FocusInList()) {
            OnOk();
            return;
        }
        event.Skip();
    });
}

bool LoadEmailsDialog::FocusInList() const {
    // Walks up from the focused window because the focus may be on a child window inside the list
    // control; the dialog itself ends the search.
    for (const wxWindow* window = FindFocus(); window && window != this; window = window->GetParent()) {
        if (wxDynamicCast(window, RecipientListCtrl)) return true;
    }
    return false;
}

RecipientListCtrl* LoadEmailsDialog::List(int id) const { return wxDynamicCast(FindWindow(id), RecipientListCtrl); }

void LoadEmailsDialog::OnChooseFile() {
    std::string path;
    if (!choose_file_ || !choose_file_(this, path)) return;
    LoadFile(path);
}

bool LoadEmailsDialog::LoadFile(const std::string& path) {
    wxBusyCursor wait;
    RecipientFileResult loaded = LoadRecipientFile(path);
    // Nothing in the window has been changed up to here, so a failed load can simply return.
    if (!loaded.ok()) {
        wxMessageBox(wxString::FromUTF8(RecipientFileMessage(loaded, path)), "Quillpost", wxOK | wxICON_WARNING, this);
        return false;
    }
    RecipientListCtrl::Rows added;
    // Room for the case that every loaded address is new; duplicates leave some of it unused.
    addresses_.Reserve(addresses_.size() + loaded.entries.size());
    for (RecipientEntry& entry : loaded.entries) {
        // Drops repeats within the file and addresses from earlier files, whichever list they are
        // in now: loading the same file twice adds nothing the second time. The address must be
        // inserted before the entry is moved from on the next line.
        if (!addresses_.Insert(entry.address)) continue;
        entries_.push_back(std::move(entry));
        // The pointer stays valid through later loads because a deque does not move its elements
        // when it grows at the end.
        added.push_back(&entries_.back());
    }
    if (RecipientListCtrl* found = List(kIdFound)) found->AppendRows(added);
    if (auto* box = wxDynamicCast(FindWindow(kIdPath), wxTextCtrl)) box->ChangeValue(wxString::FromUTF8(path));
    return true;
}

void LoadEmailsDialog::MoveSelected(int from_list, int to_list) {
    RecipientListCtrl* from = List(from_list);
    RecipientListCtrl* to = List(to_list);
    // Both lists must exist before any row is taken, since rows taken out with nowhere to go would
    // be lost from the window.
    if (!from || !to || from->GetSelectedItemCount() == 0) return;
    to->AppendRows(from->TakeSelectedRows());
}

void LoadEmailsDialog::OnOk() {
    RecipientListCtrl* lists[] = {List(kIdToList), List(kIdCcList), List(kIdBccList)};
    std::vector<RecipientEntry>* results[] = {&result_.to, &result_.cc, &result_.bcc};
    // Both arrays run in the order To, Cc, Bcc; a list that is not in the window gives an empty
    // result.
    for (int i = 0; i < 3; ++i) *results[i] = lists[i] ? CopiesOf(lists[i]->rows()) : std::vector<RecipientEntry>{};
    // Comes last because the caller may read Result() as soon as the modal loop ends.
    EndDialog(wxID_OK);
}

}  // namespace quillpost
