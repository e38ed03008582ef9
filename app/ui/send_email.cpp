#include "app/ui/send_email.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <string>
#include <utility>
#include <vector>

#include "app/ui/composer_dialog.h"
#include "app/ui/unreadable_attachments.h"
#include "app/ui/write_message_file.h"
#include "delivery/envelope.h"
#include "delivery/sent_history.h"
#include "delivery/ui/send_log_window.h"
#include "merge/merge_run.h"
#include "mime/message_file.h"
#include "options/bulk_settings.h"
#include "options/send_account.h"
#include "platform/path.h"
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

std::vector<std::string> SuppressionListsOf(const MailOptions& options) {
    if (options.suppressionList.empty()) return {};
    return {options.suppressionList};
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
    // With a list, To, Cc and Bcc are not used: the window says so beside them.
    if (composer_.Options().mergeList.empty()) RunBatch();
    else RunMerge();
}

void SendEmailCommand::RunBatch() {
    const MessageFields& fields = composer_.Fields();
    const MailOptions& options = composer_.Options();
    MessageDraft draft = ComposerDraft(fields, options, composer_.AttachmentPaths());
    SentHistory history =
        SentHistory::ForMessage(composer_.Store().HiveLocation(), composer_.SentAddressesPath(), draft);
    auto operation = std::make_unique<SendOperation>(std::move(draft), std::move(history), SendPolicyFor(options));
    operation->SetSuppressionLists(SuppressionListsOf(options));
    if (Refused(operation->Prepare())) return;
    if (!ConfirmUnreadableAttachments(composer_, "Send the email without them?")) return;

    SendLogWindow& log = OpenLog(kCreatingEmailStatus);
    MessageNotes notes;
    const Result<void, MessageFailureCause> written =
        operation->WriteMessage(MessageOutput{{}, &log.Progress(), &notes});
    if (!written) {
        // The log window stays, still "Creating email...", until its button closes it.
        composer_.Enable();
        wxMessageBox(wxString::FromUTF8(MessageFailureText(written.error(), InstalledSupportAddress())), kCaption,
                     wxOK | wxICON_WARNING, &composer_);
        return;
    }
    if (SendLogWindow* shown = log_.Window()) {
        if (const std::string warning = MissingReferencesWarning(notes, kCheckHint); !warning.empty())
            shown->AppendLog("Warning: " + warning);
        shown->SetStatusText(kSendingEmailStatus);
    }
    StartSession(std::move(operation));
}

void SendEmailCommand::RunMerge() {
    const MessageFields& fields = composer_.Fields();
    const MailOptions& options = composer_.Options();
    MessageDraft draft = ComposerDraft(fields, options, composer_.AttachmentPaths());
    if (const Result<void, FieldProblem> checked = CheckMergeSendFields(draft); !checked)
        return ShowFieldProblem(checked.error().text, checked.error().cause);
    if (const Result<void> checked = CheckBulkSettings(options); !checked) {
        wxMessageBox(wxString::FromUTF8(checked.error().text), kCaption, wxOK | wxICON_WARNING, &composer_);
        return;
    }

    SentHistory history =
        SentHistory::ForMessage(composer_.Store().HiveLocation(), composer_.SentAddressesPath(), draft);
    const SendPolicy policy = SendPolicyFor(options);
    MergeRunRequest request;
    request.draft = draft;
    request.listPath = options.mergeList;
    request.suppressionLists = SuppressionListsOf(options);
    request.sentFile = history.SkippedAddressesPath(policy.skipAlreadySent);
    request.supportAddress = InstalledSupportAddress();
    const Result<MergeRun, MergeRunCause> prepared = [&] {
        // The page is read and its parts encoded once, here: quick beside the send.
        wxBusyCursor busy;
        return PrepareMergeRun(std::move(request));
    }();
    if (!prepared) {
        wxMessageBox(wxString::FromUTF8(prepared.error().text), kCaption, wxOK | wxICON_WARNING, &composer_);
        return;
    }
    const MergeRun& run = *prepared;

    auto operation = std::make_unique<SendOperation>(std::move(draft), std::move(history), policy);
    const Result<SendOperation::Preparation, SendRefusal> merge = PrepareMergeSend(*operation, run);
    if (merge && merge->nobodyLeft && run.messages->SkippedAsSent() == 0) {
        // Nobody was sent it before: every row was left out or suppressed.
        wxMessageBox(wxString::FromUTF8("No row of the mail merge list " + FileNamePart(options.mergeList) +
                                        " is left to send to."),
                     kCaption, wxOK | wxICON_INFORMATION, &composer_);
        return;
    }
    if (Refused(merge)) return;
    if (!ConfirmUnreadableAttachments(composer_, "Send the email without them?")) return;

    SendLogWindow& log = OpenLog(kSendingEmailStatus);
    const std::string listName = FileNamePart(options.mergeList);
    for (const MergeListProblem& problem : run.rowsLeftOut) log.AppendLog(RowLeftOutText(listName, problem));
    if (const std::string warning = MissingReferencesWarning(run.notes, kCheckHint); !warning.empty())
        log.AppendLog("Warning: " + warning);
    StartSession(std::move(operation));
}

bool SendEmailCommand::Refused(const quillpost::Result<SendOperation::Preparation, SendRefusal>& prepared) {
    if (!prepared) {
        const Failure<SendRefusal>& refusal = prepared.error();
        if (refusal.cause.field) {
            ShowFieldProblem(refusal.text, *refusal.cause.field);
        } else {
            wxMessageBox(wxString::FromUTF8(refusal.text), kCaption, wxOK | wxICON_WARNING, &composer_);
        }
        return true;
    }
    if (prepared->nobodyLeft) {
        wxMessageBox(wxString::FromUTF8(std::string(kNobodyLeftText)), kCaption, wxOK | wxICON_INFORMATION, &composer_);
        return true;
    }
    return false;
}

void SendEmailCommand::ShowFieldProblem(const std::string& text, const FieldProblem& problem) {
    wxMessageBox(wxString::FromUTF8(text), kCaption, wxOK | wxICON_WARNING, &composer_);
    if (wxWindow* field = composer_.FindWindow(ControlOf(problem.field))) field->SetFocus();
}

SendLogWindow& SendEmailCommand::OpenLog(std::string_view status) {
    focused_ = wxWindow::FindFocus();
    composer_.SetResultStatus({});
    SendLogWindow& log = log_.Open(status);
    composer_.Disable();
    PaintWindowsNow();
    return log;
}

void SendEmailCommand::StartSession(std::unique_ptr<SendOperation> operation) {
    operation_ = std::move(operation);
    if (!operation_->Start(SendServerFor(composer_.Options().ActiveAccount()), log_.NewSession())) {
        // No thread for the session: the send ends as a failed one, nobody tried.
        SendSummary summary;
        summary.total = operation_->Recipients();
        summary.notAttempted = summary.total;
        summary.skippedSent = operation_->SkippedAsSent();
        summary.skippedSuppressed = operation_->Suppressed();
        summary.failure = "The sending thread could not be started.";
        OnFinished(summary);
    }
}

void SendEmailCommand::OnFinished(const SendSummary& summary) {
    const OutcomeReport report = DescribeOutcome(summary, InstalledSupportAddress());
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
