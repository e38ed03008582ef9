#include "delivery/ui/send_log_controller.h"

#include <algorithm>
#include <limits>
#include <string>

#include "delivery/send_outcome.h"
#include "delivery/ui/send_log_window.h"

namespace quillpost {

SendLogController::SendLogController(wxWindow& owner, Handlers handlers)
    : owner_(owner),
      handlers_(std::move(handlers)),
      reports_(owner, [this](const SendNotice& notice) { OnReport(notice); }) {
    owner_.Bind(EVT_SENDMAIL_CANCEL, &SendLogController::OnCancel, this);
}

SendLogController::~SendLogController() { owner_.Unbind(EVT_SENDMAIL_CANCEL, &SendLogController::OnCancel, this); }

SendLogWindow& SendLogController::Open(std::string_view status) {
    Close();
    SendLogWindow* log = SendLogWindow::Create(&owner_);
    log_ = log;
    log->Show();
    log->SetStatusText(status);
    log->Progress().SetPosition(0);
    return *log;
}

void SendLogController::ShowOutcome(const std::vector<std::string>& logTexts, std::string_view status) {
    reports_.Forget();
    if (!log_) return;
    for (const std::string& text : logTexts) log_->AppendLog(text);
    log_->SetStatusText(status);
    log_->SwitchToClose();
}

void SendLogController::Close() {
    if (log_) log_->RequestClose();
    log_ = nullptr;
}

void SendLogController::OnReport(const SendNotice& notice) {
    switch (notice.kind) {
        case SendNotice::Kind::Finished:
            reports_.Forget();
            if (handlers_.finished) handlers_.finished(notice.summary);
            return;
        case SendNotice::Kind::LogLines:
            if (log_) log_->AppendShownLines(notice.line);
            return;
        case SendNotice::Kind::Text:
            if (log_) log_->AppendLog(notice.line);
            return;
        case SendNotice::Kind::Progress:
            if (log_) {
                const SendProgress& progress = notice.progress;
                log_->SetStatusText(std::string(kSendingEmailStatus) + " " + ProgressText(progress));
                // The bar holds an int; the target scales a long range down.
                constexpr std::size_t kMost = std::numeric_limits<unsigned>::max();
                log_->Progress().SetRange(static_cast<unsigned>(std::min(progress.total, kMost)));
                log_->Progress().SetPosition(static_cast<int>(std::min<std::size_t>(
                    ProgressPosition(progress), static_cast<std::size_t>(std::numeric_limits<int>::max()))));
            }
            return;
    }
}

void SendLogController::OnCancel(wxCommandEvent&) {
    if (handlers_.cancel) handlers_.cancel();
}

}  // namespace quillpost
