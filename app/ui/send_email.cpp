#include "app/ui/send_email.h"

#include <wx/msgdlg.h>

#include <string>
#include <system_error>
#include <utility>

#include "app/ui/composer_dialog.h"
#include "app/ui/unreadable_attachments.h"
#include "app/ui/write_message_file.h"
#include "delivery/envelope.h"
#include "delivery/send_outcome.h"
#include "delivery/send_start.h"
#include "delivery/sent_history.h"
#include "delivery/temporary_message_file.h"
#include "delivery/ui/send_events.h"
#include "delivery/ui/send_log_window.h"
#include "mime/message_file.h"
#include "options/send_account.h"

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
    : composer_(composer), reports_(composer, [this](const SendNotice& notice) { OnReport(notice); }) {
    composer_.Bind(EVT_SENDMAIL_CANCEL, &SendEmailCommand::OnCancel, this);
}

SendEmailCommand::~SendEmailCommand() {
    StopSession();
    composer_.Unbind(EVT_SENDMAIL_CANCEL, &SendEmailCommand::OnCancel, this);
}

void SendEmailCommand::Run() {
    if (Sending()) return;  // the composer is disabled while a send runs; a queued click is late
    composer_.CopyControlsToFields();
    const MessageFields& fields = composer_.Fields();
    const MailOptions& options = composer_.Options();

    const SentHistory history =
        SentHistory::ForMessage(composer_.Store().hive_location(), composer_.SentAddressesPath(), fields);
    EnvelopeResult envelope =
        BuildEnvelope(fields, history.SkippedAddressesPath(options.SkipLastSentEmails != 0));
    if (envelope.problem) {
        wxMessageBox(wxString::FromUTF8(envelope.problem->text), kCaption, wxOK | wxICON_WARNING, &composer_);
        if (wxWindow* field = composer_.FindWindow(ControlOf(envelope.problem->field))) field->SetFocus();
        return;
    }
    if (!envelope.sentFileRefusal.empty()) {
        wxMessageBox(wxString::FromUTF8(envelope.sentFileRefusal), kCaption, wxOK | wxICON_WARNING, &composer_);
        return;
    }
    if (envelope.nobodyLeft) {
        wxMessageBox(wxString::FromUTF8(std::string(kNobodyLeftText)), kCaption, wxOK | wxICON_INFORMATION,
                     &composer_);
        return;
    }

    if (!ConfirmUnreadableAttachments(composer_, "Send the email without them?")) return;

    // A log window left open by a failed write goes; this send has its own.
    CloseLogWindow();
    focused_ = wxWindow::FindFocus();
    SendLogWindow* log = SendLogWindow::Create(&composer_);
    log_ = log;
    log->Show();
    log->SetStatusText(kCreatingEmailStatus);
    log->Progress().SetPosition(0);
    composer_.Disable();
    PaintWindowsNow();

    std::string errorText;
    MessageFailureCause cause;
    const MailType type = fields.MailType == 0 ? MailType::Html : MailType::Text;
    MessageNotes notes;
    MessageSpec spec = ComposerMessageSpec(fields, composer_.Options(), composer_.AttachmentPaths(), "", &log->Progress());
    spec.notes = &notes;
    std::shared_ptr<TemporaryMessageFile> message = WriteTemporaryMessage(type, spec, errorText, &cause);
    if (!message) {
        // The log window stays, still "Creating email...", until its button closes it.
        composer_.Enable();
        wxMessageBox(wxString::FromUTF8(AddCauseLine(errorText, cause)), kCaption, wxOK | wxICON_WARNING,
                     &composer_);
        return;
    }
    message_ = message;
    if (const std::string warning = MissingReferencesWarning(notes, kCheckHint); !warning.empty() && log_)
        log_->AppendLog("Warning: " + warning);
    if (log_) log_->SetStatusText(kSendingEmailStatus);

    const SmtpAccount& account = options.ActiveAccount();
    SendJob job = NewSendJob(account, std::move(envelope.envelope), std::move(message), options.SkipInvalidEmails,
                             composer_.SentAddressesPath(), reports_.NewSend());
    try {
        session_ = StartSend(std::move(job), account.Security(), history);
    } catch (const std::system_error&) {
        // No thread for the session: the send ends as a failed one.
        OnOutcome(DescribeOutcome(0));
    }
}

void SendEmailCommand::OnReport(const SendNotice& notice) {
    switch (notice.kind) {
        case SendNotice::Kind::Finished: OnOutcome(DescribeOutcome(notice.summary)); break;
        case SendNotice::Kind::LogLine:
            if (log_) log_->AppendLog(FormatLogLine(notice.side, notice.line));
            break;
        case SendNotice::Kind::Text:
            if (log_) log_->AppendLog(notice.line);
            break;
        case SendNotice::Kind::Progress: break;
    }
}

void SendEmailCommand::OnOutcome(const OutcomeReport& report) {
    if (log_) {
        for (const std::string& text : report.logTexts) log_->AppendLog(text);
        log_->SetStatusText(report.status);
        log_->SwitchToClose();
    }
    // The outcome is the session's last report: its thread is ending and lets go of the file.
    reports_.Forget();
    if (session_.joinable()) session_.detach();
    if (message_) message_->Remove();
    message_.reset();
    // The composer stays disabled until the log window's Close.
}

void SendEmailCommand::OnCancel(wxCommandEvent&) {
    composer_.Enable();
    CloseLogWindow();
    StopSession();
    if (focused_ && wxGetTopLevelParent(focused_) == &composer_) focused_->SetFocus();
}

void SendEmailCommand::CloseLogWindow() {
    if (log_) log_->RequestClose();
    log_ = nullptr;
}

void SendEmailCommand::StopSession() {
    // What the stopped session reported before its stop is still queued: it is dropped unseen.
    reports_.Forget();
    if (session_.joinable()) {
        // From its return on, the session sends, records and reports nothing more; the
        // window never waits for the thread, which drops its hold on the file as it ends.
        session_.request_stop();
        session_.detach();
    }
    message_.reset();
}

}  // namespace quillpost
