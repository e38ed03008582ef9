#include "app/ui/recipient_commands.h"

#include <wx/msgdlg.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/composer_dialog.h"
#include "mime/recipient_parsing.h"
#include "recipients/recipient_file.h"
#include "recipients/ui/load_emails_dialog.h"
#include "shell/ui/file_dialog.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::recipient_commands {
namespace {

constexpr char kCaption[] = "Quillpost";

struct FieldCommand {
    int remove;
    int save;
    int field;
    const char* emptyText;
    const char* fileName;  // proposed by Save
};
constexpr FieldCommand kFieldCommands[] = {
    {kIdRemoveTo, kIdSaveTo, kIdTo, "There aren't emails in To.", "To recipients.csv"},
    {kIdRemoveCc, kIdSaveCc, kIdCc, "There aren't emails in Cc.", "Cc recipients.csv"},
    {kIdRemoveBcc, kIdSaveBcc, kIdBcc, "There aren't emails in Bcc.", "Bcc recipients.csv"},
};
constexpr char kAllEmptyText[] = "There aren't emails in To, Cc, and Bcc.";

std::string& StoredField(ComposerDialog& composer, int field) {
    MessageFields& fields = composer.Fields();
    return field == kIdTo ? fields.mailTo : field == kIdCc ? fields.mailCc : fields.mailBcc;
}

bool ChooseRecipientFile(wxWindow* owner, std::string& path) {
    return FileDialog(owner, {{"All Files (*.*)", "*.*"}}, wxFD_OPEN | wxFD_FILE_MUST_EXIST, path);
}

}  // namespace

void LoadFromFile(ComposerDialog& composer) {
    LoadEmailsDialog dialog(&composer, ChooseRecipientFile);
    if (dialog.ShowModal() != wxID_OK) return;
    wxBusyCursor wait;
    composer.MergeRecipients(dialog.Result());
}

void Remove(ComposerDialog& composer, int command) {
    RecipientEdit* cleared = nullptr;
    for (const FieldCommand& one : kFieldCommands) {
        if (command != one.remove && command != kIdRemoveAllRecipients) continue;
        RecipientEdit* edit = composer.RecipientField(one.field);
        if (!edit) continue;
        // An edit of the field's own history, not a new text: Ctrl+Z in the
        // field brings back the hundreds of addresses a slip of the menu took.
        if (!edit->IsEmpty()) edit->Remove(0, -1);
        StoredField(composer, one.field).clear();
        if (!cleared) cleared = edit;
    }
    // The first cleared field takes the focus, so that Ctrl+Z is at hand.
    if (cleared) cleared->SetFocus();
}

void Save(ComposerDialog& composer, int command) {
    std::vector<std::string> texts;
    const char* emptyText = kAllEmptyText;
    const char* fileName = "Recipients.csv";
    bool anyText = false;
    for (const FieldCommand& one : kFieldCommands) {
        if (command != one.save && command != kIdSaveAllRecipients) continue;
        texts.push_back(composer.RecipientText(one.field));
        anyText = anyText || !TrimFieldWhiteSpace(texts.back()).empty();
        if (command == one.save) {
            emptyText = one.emptyText;
            fileName = one.fileName;
        }
    }
    if (texts.empty()) return;
    if (!anyText) {
        wxMessageBox(emptyText, kCaption, wxOK | wxICON_INFORMATION, &composer);
        return;
    }
    // A name to start from: Return in the chooser saves at once.
    const auto path = ChooseSavePath(&composer, {"CSV File (*.csv)", "*.csv"}, "csv",
                                     {"Save recipients", composer.DialogFolder()}, fileName);
    if (!path) return;
    wxBusyCursor wait;
    if (!SaveRecipientFile(*path, std::vector<std::string_view>(texts.begin(), texts.end()))) {
        const int error = errno;
        std::string text = "Failed to create file \"" + *path + "\".";
        if (error != 0) text += std::string("\n\n") + std::strerror(error) + ".";
        wxMessageBox(wxString::FromUTF8(text), kCaption, wxOK | wxICON_WARNING, &composer);
    }
}

}  // namespace quillpost::recipient_commands
