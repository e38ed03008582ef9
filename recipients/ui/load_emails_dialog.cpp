#include "recipients/ui/load_emails_dialog.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "platform/path.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"
#include "recipients/ui/recipient_list_ctrl.h"

namespace quillpost {
namespace {

constexpr char kTemplate[] = "221";
const wxSize kTemplateSize{376, 316};  // dialog units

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

// Each list with the label above it that counts its entries.
struct ListCount {
    int list;
    int label;
    const char* text;
};
constexpr ListCount kCounts[] = {
    {LoadEmailsDialog::kIdFound, LoadEmailsDialog::kIdFoundCount, "Fo&und: "},
    {LoadEmailsDialog::kIdToList, LoadEmailsDialog::kIdToCount, "To: "},
    {LoadEmailsDialog::kIdCcList, LoadEmailsDialog::kIdCcCount, "Cc: "},
    {LoadEmailsDialog::kIdBccList, LoadEmailsDialog::kIdBccCount, "Bcc: "},
};

// Copies the entries themselves, so that the result does not depend on entries_.
std::vector<RecipientEntry> CopiesOf(const RecipientListCtrl::Rows& rows) {
    std::vector<RecipientEntry> copies;
    copies.reserve(rows.size());
    for (const RecipientEntry* entry : rows) copies.push_back(*entry);
    return copies;
}

}  // namespace

LoadEmailsDialog::LoadEmailsDialog(wxWindow* parent, ChooseFile chooseFile) : chooseFile_(std::move(chooseFile)) {
    wxXmlResource::Get()->LoadDialog(this, parent, kTemplate);
    SetClientSize(ConvertDialogToPixels(kTemplateSize));
    LeaveAltCToCc(*this);
    for (const ListMoves& target : kTargets) {
        if (wxWindow* back = FindWindow(target.back))
            back->SetToolTip("Move the selected entries back (Delete in the list)");
    }
    BindCommands();
    if (wxWindow* choose = FindWindow(kIdChooseFile)) choose->SetFocus();
}

LoadEmailsDialog::~LoadEmailsDialog() = default;

void LoadEmailsDialog::BindCommands() {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseFile(); }, kIdChooseFile);
    for (const ListMoves& target : kTargets) {
        Bind(
            wxEVT_BUTTON, [this, target](wxCommandEvent&) { MoveSelected(kIdFound, target.list); }, target.into);
        Bind(
            wxEVT_BUTTON, [this, target](wxCommandEvent&) { MoveSelected(target.list, kIdFound); }, target.back);
        Bind(
            wxEVT_LIST_ITEM_ACTIVATED, [this, target](wxListEvent&) { MoveSelected(target.list, kIdFound); },
            target.list);
    }
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { MoveSelected(kIdFound, kIdToList); }, kIdFound);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    // Enter in the File box loads the path typed there; the dialog stays open.
    Bind(
        wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnPathEntered(); }, kIdPath);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool plain = event.GetModifiers() == wxMOD_NONE;
        // In a list, Enter presses the default button as in a list box; only a double click moves.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && plain && FocusInList()) {
            OnOk();
            return;
        }
        // Delete in a target list moves its selection back, as its "<-" button does.
        if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE || key == WXK_BACK) && plain) {
            for (const ListMoves& target : kTargets) {
                const RecipientListCtrl* list = List(target.list);
                for (const wxWindow* focus = FindFocus(); list && focus && focus != this; focus = focus->GetParent()) {
                    if (focus != list) continue;
                    MoveSelected(target.list, kIdFound);
                    return;
                }
            }
        }
        // GTK's label mnemonic does not reach a list's inner window: "Fo&und:" is handled here.
        if ((key == 'U' || key == 'u') && event.GetModifiers() == wxMOD_ALT) {
            if (RecipientListCtrl* found = List(kIdFound)) {
                found->SetFocus();
                return;
            }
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
    // The chooser starts from what the File box says: a file chosen or typed
    // before names its folder, a folder is shown itself.
    std::string path;
    if (const auto* box = wxDynamicCast(FindWindow(kIdPath), wxTextCtrl)) {
        path = std::string(TrimBlanks(box->GetValue().utf8_string()));
        if (!path.empty() && IsDirectory(path) && path.back() != '/') path += '/';
    }
    if (!chooseFile_ || !chooseFile_(this, path)) return;
    LoadFile(path);
}

void LoadEmailsDialog::OnPathEntered() {
    const auto* box = wxDynamicCast(FindWindow(kIdPath), wxTextCtrl);
    const std::string path = box ? std::string(TrimBlanks(box->GetValue().utf8_string())) : std::string();
    if (path.empty() || IsDirectory(path)) {
        OnChooseFile();
        return;
    }
    LoadFile(path);
}

std::string LoadEmailsDialog::Summary() const {
    const auto* summary = wxDynamicCast(FindWindow(kIdSummary), wxStaticText);
    return summary ? summary->GetToolTipText().utf8_string() : std::string();
}

void LoadEmailsDialog::ShowCounts() {
    for (const ListCount& count : kCounts) {
        const RecipientListCtrl* list = List(count.list);
        auto* label = wxDynamicCast(FindWindow(count.label), wxStaticText);
        if (!list || !label) continue;
        label->SetLabel(wxString::FromUTF8(count.text + GroupedDigits(list->RowEntries().size())));
    }
}

bool LoadEmailsDialog::LoadFile(const std::string& path) {
    wxBusyCursor wait;
    quillpost::Result<RecipientFile, RecipientFileCause> loaded = LoadRecipientFile(path);
    if (!loaded) {
        wxMessageBox(wxString::FromUTF8(loaded.error().text), "Quillpost", wxOK | wxICON_WARNING, this);
        return false;
    }
    RecipientListCtrl::Rows added;
    addresses_.Reserve(addresses_.size() + loaded->entries.size());
    for (RecipientEntry& entry : loaded->entries) {
        if (!addresses_.Insert(entry.address)) continue;
        entries_.push_back(std::move(entry));
        added.push_back(&entries_.back());
    }
    if (RecipientListCtrl* found = List(kIdFound)) found->AppendRows(added);
    if (auto* box = wxDynamicCast(FindWindow(kIdPath), wxTextCtrl)) {
        box->ChangeValue(wxString::FromUTF8(path));
        box->SetInsertionPointEnd();
    }
    if (auto* summary = wxDynamicCast(FindWindow(kIdSummary), wxStaticText)) {
        const wxString text =
            wxString::FromUTF8(FileNamePart(path) + ": " + RecipientLoadSummary(*loaded, added.size()));
        summary->SetLabelText(text);
        summary->SetToolTip(text);
    }
    ShowCounts();
    return true;
}

void LoadEmailsDialog::MoveSelected(int fromList, int toList) {
    RecipientListCtrl* from = List(fromList);
    RecipientListCtrl* to = List(toList);
    if (!from || !to || from->GetSelectedItemCount() == 0) return;
    to->AppendRows(from->TakeSelectedRows());
    ShowCounts();
}

void LoadEmailsDialog::OnOk() {
    RecipientListCtrl* lists[] = {List(kIdToList), List(kIdCcList), List(kIdBccList)};
    std::vector<RecipientEntry>* results[] = {&result_.to, &result_.cc, &result_.bcc};
    for (int i = 0; i < 3; ++i)
        *results[i] = lists[i] ? CopiesOf(lists[i]->RowEntries()) : std::vector<RecipientEntry>{};
    EndDialog(wxID_OK);
}

}  // namespace quillpost
