#include "delivery/ui/send_events.h"

#include <wx/window.h>

#include <utility>

#include "delivery/send_log_text.h"

wxDEFINE_EVENT(quillpost::EVT_SENDMAIL_NOTIFY, wxThreadEvent);

namespace quillpost {

namespace {

// The reports handed over in one turn of the loop take at most about this long.
constexpr auto kTurnBudget = std::chrono::milliseconds(8);

}  // namespace

void WindowSessionReceiver::LogLine(LogSide side, std::string text) {
    if (queue_->AddLogLine(side, text)) Wake();
}

void WindowSessionReceiver::Progress(const SendProgress& progress) {
    SendNotice notice;
    notice.kind = SendNotice::Kind::Progress;
    notice.progress = progress;
    Post(std::move(notice));
}

void WindowSessionReceiver::Finished(const SendSummary& summary) {
    SendNotice notice;
    notice.kind = SendNotice::Kind::Finished;
    notice.summary = summary;
    Post(std::move(notice));
}

void WindowSessionReceiver::Text(std::string text) {
    SendNotice notice;
    notice.kind = SendNotice::Kind::Text;
    notice.line = std::move(text);
    Post(std::move(notice));
}

void WindowSessionReceiver::Post(SendNotice notice) {
    if (queue_->Add(std::move(notice))) Wake();
}

void WindowSessionReceiver::Wake() {
    auto* event = new wxThreadEvent(EVT_SENDMAIL_NOTIFY);
    event->SetPayload(queue_);
    wxQueueEvent(target_, event);
}

bool SendNoticeQueue::Add(SendNotice notice) {
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(notice));
    return notices_.size() == 1;
}

bool SendNoticeQueue::AddLogLine(LogSide side, std::string_view text) {
    // Formatted here, on the session's thread: the window only copies the lines into its log.
    const std::string line = FormatLogLine(side, text);
    std::lock_guard lock(mutex_);
    const bool wasEmpty = notices_.empty();
    if (wasEmpty || notices_.back().kind != SendNotice::Kind::LogLines) notices_.emplace_back();
    AppendLogLineText(notices_.back().line, line);
    return wasEmpty;
}

std::vector<SendNotice> SendNoticeQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

SessionReports::SessionReports(wxWindow& window, Handler handler) : window_(window), handler_(std::move(handler)) {
    window_.Bind(EVT_SENDMAIL_NOTIFY, &SessionReports::OnNotify, this);
    window_.Bind(wxEVT_IDLE, &SessionReports::OnIdle, this);
}

SessionReports::~SessionReports() {
    window_.Unbind(EVT_SENDMAIL_NOTIFY, &SessionReports::OnNotify, this);
    window_.Unbind(wxEVT_IDLE, &SessionReports::OnIdle, this);
}

std::shared_ptr<WindowSessionReceiver> SessionReports::NewSend() {
    Forget();
    queue_ = std::make_shared<SendNoticeQueue>();
    return std::make_shared<WindowSessionReceiver>(&window_, queue_);
}

void SessionReports::Forget() {
    queue_.reset();
    backlog_.clear();
}

void SessionReports::OnNotify(wxThreadEvent& event) {
    if (!queue_ || event.GetPayload<std::shared_ptr<SendNoticeQueue>>() != queue_) return;
    // While older reports wait, the new ones stay queued: the idle turns take them in order.
    if (backlog_.empty()) HandleSome();
}

void SessionReports::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (queue_ && HandleSome()) event.RequestMore();
}

bool SessionReports::HandleSome() {
    const auto deadline = std::chrono::steady_clock::now() + kTurnBudget;
    const std::shared_ptr<SendNoticeQueue> queue = queue_;
    for (;;) {
        if (backlog_.empty()) {
            std::vector<SendNotice> taken = queue->TakeAll();
            if (taken.empty()) return false;
            backlog_.insert(backlog_.end(), std::make_move_iterator(taken.begin()),
                            std::make_move_iterator(taken.end()));
        }
        while (!backlog_.empty()) {
            const SendNotice notice = std::move(backlog_.front());
            backlog_.pop_front();
            handler_(notice);
            // The handler may have forgotten this send (a cancel, or a new send).
            if (queue_ != queue) return false;
            if (std::chrono::steady_clock::now() >= deadline) return true;
        }
    }
}

}  // namespace quillpost
