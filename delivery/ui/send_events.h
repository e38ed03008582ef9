#pragma once

#include <wx/event.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/send_report.h"

namespace quillpost {

// One report of a session: log lines, where the send stands, its summary (the
// session's last report), or a text of the window's own command shown as it
// stands.
struct SendNotice {
    enum class Kind { LogLines, Progress, Finished, Text };
    Kind kind = Kind::LogLines;
    // LogLines: the lines that came one after the other, as the log shows them
    // (each with its side's marker, by AppendLogLineText); Text: the text.
    std::string line;
    SendProgress progress;
    SendSummary summary;
};

// The reports of one send that its session has made and the window has not
// taken yet. The session's thread adds; the window thread takes them all.
class SendNoticeQueue {
public:
    // True when the queue was empty: the window must be woken to take it.
    bool Add(SendNotice notice);
    // Adds a log line as the log shows it, to the lines that came before it
    // when nothing else came between; true as for Add.
    bool AddLogLine(LogSide side, std::string_view text);
    std::vector<SendNotice> TakeAll();

private:
    std::mutex mutex_;
    std::vector<SendNotice> notices_;
};

// Wakes the window when a send's queue of reports stops being empty; the
// payload (GetPayload<std::shared_ptr<SendNoticeQueue>>()) is that queue. One
// wake-up per batch, so that a flood of lines cannot keep the window's loop
// from turning.
wxDECLARE_EVENT(EVT_SENDMAIL_NOTIFY, wxThreadEvent);

// Queues a session's reports and wakes the window once per batch. Called on the
// session's thread; no call comes after the session's stop request has returned.
class WindowSessionReceiver final : public SessionReceiver {
public:
    WindowSessionReceiver(wxEvtHandler* target, std::shared_ptr<SendNoticeQueue> queue)
        : target_(target), queue_(std::move(queue)) {}

    void LogLine(LogSide side, std::string text) override;
    void Progress(const SendProgress& progress) override;
    void Finished(const SendSummary& summary) override;
    // A line of the command's own, shown without a side's marker.
    void Text(std::string text);

private:
    void Post(SendNotice notice);
    void Wake();

    wxEvtHandler* target_;
    std::shared_ptr<SendNoticeQueue> queue_;
};

// The window's end of a session's reports: the receiver to put in the job, and
// the handler that gets each report on the window thread, in order, a share
// per turn of the event loop (the rest when the loop is idle again). Reports of
// a send that was forgotten or replaced are dropped unseen. The window must
// stop the session (request_stop) before it is destroyed.
class SessionReports {
public:
    using Handler = std::function<void(const SendNotice&)>;

    SessionReports(wxWindow& window, Handler handler);
    ~SessionReports();
    SessionReports(const SessionReports&) = delete;
    SessionReports& operator=(const SessionReports&) = delete;

    // The receiver of a new send; from now on only its reports are handled.
    std::shared_ptr<WindowSessionReceiver> NewSend();
    // Drops whatever the current send reported and will report.
    void Forget();

private:
    void OnNotify(wxThreadEvent& event);
    void OnIdle(wxIdleEvent& event);
    // Hands reports over for a while; true when some are left for later.
    bool HandleSome();

    wxWindow& window_;
    Handler handler_;
    std::shared_ptr<SendNoticeQueue> queue_;
    std::deque<SendNotice> backlog_;
};

}  // namespace quillpost
