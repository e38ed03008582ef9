#include "app/ui/create_email.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <string>

#include "app/file_dialog_defaults.h"
#include "app/ui/composer_dialog.h"
#include "app/ui/unreadable_attachments.h"
#include "app/ui/write_message_file.h"
#include "mime/message_file.h"
#include "mime/message_failure.h"
#include "platform/path.h"
#include "platform/program_settings.h"
#include "shell/ui/file_dialog.h"
#include "widgets/ui/progress_window.h"

namespace quillpost {

namespace {

constexpr char kCaption[] = "Quillpost";
constexpr char kEmlExtension[] = "eml";

void Warn(ComposerDialog& composer, const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), kCaption, wxOK | wxICON_WARNING, &composer);
}

}  // namespace

void RunCreateEmail(ComposerDialog& composer) {
    composer.CopyControlsToFields();
    composer.SetResultStatus({});
    if (composer.Fields().sourceFile.empty()) {
        Warn(composer, "Please choose a HTML file.");
        if (wxWindow* source = composer.FindWindow(kIdSourceFile)) source->SetFocus();
        return;
    }
    // A source that cannot be written from is told before an output name is asked for.
    if (const MessageFailureCause problem = SourceFileProblem(composer.Fields().sourceFile);
        problem.kind != MessageFailure::None) {
        Warn(composer, MessageFailureText({MessageFileErrorText(), problem}, InstalledSupportAddress()));
        if (wxWindow* source = composer.FindWindow(kIdSourceFile)) source->SetFocus();
        return;
    }
    if (!ConfirmUnreadableAttachments(composer, "Create the email without them?")) return;
    // Disabling the window takes the keyboard focus from it; it goes back afterwards.
    const wxWeakRef<wxWindow> focused = wxWindow::FindFocus();
    const MessageFields& fields = composer.Fields();
    const auto path = ChooseSavePath(&composer, {"Email File (*.eml)", "*.eml"}, kEmlExtension,
                                     {"Save the email as", composer.DialogFolder()},
                                     ProposedMessageName(fields.mailSubject, fields.sourceFile));
    if (!path) return;
    // Let the window repaint where the dialog was.
    PumpMessages();

    wxWeakRef<ProgressWindow> progress = ProgressWindow::Create(&composer);
    progress->Show();
    composer.Disable();
    progress->SetStatusText("Creating email...");
    progress->Progress().SetPosition(0);

    MessageNotes notes;
    const Result<void, MessageFailureCause> written =
        WriteMessageFile(composer, MessageOutput{*path, &progress->Progress(), &notes});

    if (progress) progress->RequestClose();
    composer.Enable();
    if (focused && wxGetTopLevelParent(focused) == &composer) focused->SetFocus();

    if (!written) {
        Warn(composer, MessageFailureText(written.error(), InstalledSupportAddress()));
        return;
    }
    // Told without a box, also when nothing opens the file.
    composer.SetResultStatus("Email written to " + *path);
    if (const std::string warning = MissingReferencesWarning(notes, kCheckHint); !warning.empty())
        Warn(composer, "The email was written.\n\n" + warning);
    const MailOptions& options = composer.Options();
    if (options.browseOutputFolder) {
        wxBusyCursor wait;
        composer.Shell().SelectInExplorer(*path);
    }
    if (options.openEml) {
        wxBusyCursor wait;
        composer.Shell().OpenWithShell(*path, ShowMode::Normal);
    }
}

}  // namespace quillpost
