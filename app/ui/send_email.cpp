#include "app/ui/send_email.h"

#include <wx/msgdlg.h>

#include <string>
#include <utility>

#include "app/ui/composer_dialog.h"
#include "app/ui/unreadable_attachments.h"
#include "app/ui/write_message_file.h"
#include "delivery/envelope.h"
#include "delivery/sent_history.h"
#include "delivery/ui/send_log_window.h"
#include "mime/message_file.h"
#include "options/send_account.h"
#include "platform/program_settings.h"

namespace quillpost {

namespace {

constexpr char kCaption[] = "Quillpost";

int ControlOf(SendField field) {
    switch (field) {
        case SendField::SourceFile: return kIdSourceFile;
        case SendField::MailFrom: return kIdFrom;
        case SendField::MailTo: return kIdTo;
    }
    return kIdSourceFile;
}

}  // namespace

SendEmailCommand::SendEmailCommand(ComposerDialog& composer)
    : composer_(composer),
      log_(composer, {[this](const SendSummary& summary) { OnFinished(summary); }, [this] { OnCancel(); }}) {}

SendEmailCommand::~SendEmailCommand() {
    log_.Forget();
    operation_.reset();  // stops a running session
}

void SendEmailCommand::Run() {
    if (Sending()) return;  // the composer is disabled while a send runs; a queued click is late
    composer_.CopyControlsToFields();
    const MessageFields& fields = composer_.Fields();
    const MailOptions& options = composer_.Options();
    if (!options.MergeList.empty()) {
        // The window says To, Cc and Bcc are not used: sending them would reach the wrong people.
        wxMessageBox(wxString::FromUTF8(std::string(kMergeSendNotInWindowText)), kCaption, wxOK | wxICON_INFORMATION,
                     &composer_);
        return;
    }

    auto operation = std::make_unique<SendOperation>(
        fields, SentHistory::ForMessage(composer_.Store().hive_location(), composer_.SentAddressesPath(), fields),
        SendPolicyFor(options));
    const Result<SendOperation::Preparation, SendRefusal> prepared = operation->Prepare();
    if (!prepared) {
        const Failure<SendRefusal>& refusal = prepared.error();
        wxMessageBox(wxString::FromUTF8(refusal.text), kCaption, wxOK | wxICON_WARNING, &composer_);
        if (refusal.cause.field) {
            if (wxWindow* field = composer_.FindWindow(ControlOf(refusal.cause.field->field))) field->SetFocus();
        }
        return;
    }
    if (prepared->nobodyLeft) {
        wxMessageBox(wxString::FromUTF8(std::string(kNobodyLeftText)), kCaption, wxOK | wxICON_INFORMATION,
                     &composer_);
        return;
    }

    if (!ConfirmUnreadableAttachments(composer_, "Send the email without them?")) return;

    focused_ = wxWindow::FindFocus();
    composer_.SetResultStatus({});
    SendLogWindow& log = log_.Open(kCreatingEmailStatus);
    composer_.Disable();
    PaintWindowsNow();

    std::string errorText;
    MessageFailureCause cause;
    const MailType type = fields.MailType == 0 ? MailType::Html : MailType::Text;
    MessageNotes notes;
    MessageSpec spec = ComposerMessageSpec(fields, options, composer_.AttachmentPaths(), "", &log.Progress());
    spec.notes = &notes;
    if (!operation->WriteMessage(type, spec, errorText, &cause)) {
        // The log window stays, still "Creating email...", until its button closes it.
        composer_.Enable();
        wxMessageBox(wxString::FromUTF8(AddCauseLine(errorText, cause)), kCaption, wxOK | wxICON_WARNING,
                     &composer_);
        return;
    }
    if (SendLogWindow* shown = log_.Window()) {
        if (const std::string warning = MissingReferencesWarning(notes, kCheckHint); !warning.empty())
            shown->AppendLog("Warning: " + warning);
        shown->SetStatusText(kSendingEmailStatus);
    }

    operation_ = std::move(operation);
    if (!operation_->Start(SendServerFor(options.ActiveAccount()), log_.NewSession())) {
        // No thread for the session: the send ends as a failed one, nobody tried.
        SendSummary summary;
        summary.total = operation_->Recipients();
        summary.notAttempted = summary.total;
        summary.skippedSent = operation_->SkippedAsSent();
        summary.failure = "The sending thread could not be started.";
        OnFinished(summary);
    }
}

void SendEmailCommand::OnFinished(const SendSummary& summary) {
    const OutcomeReport report = DescribeOutcome(summary, ProgramSettings::Installed().Value("support_address"));
    log_.ShowOutcome(report.logTexts, report.status);
    composer_.SetResultStatus(report.shortStatus);
    // The summary is the session's last report: its thread ends on its own and lets go of the file.
    if (operation_) operation_->Finish();
    operation_.reset();
    // The composer stays disabled until the log window's Close.
}

void SendEmailCommand::OnCancel() {
    composer_.Enable();
    log_.Close();
    // What the stopped session reported before its stop is still queued: it is dropped unseen.
    log_.Forget();
    operation_.reset();
    if (focused_ && wxGetTopLevelParent(focused_) == &composer_) focused_->SetFocus();
}

}  // namespace quillpost
