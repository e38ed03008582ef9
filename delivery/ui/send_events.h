#pragma once

#include <wx/event.h>

#include <string>

#include "delivery/send_job.h"

namespace quillpost {

// A session's report to the window that started it: GetInt() 0 for a log line
// (GetPayload<std::string>(), the line's bytes), 1 for the outcome
// (GetExtraLong(), 1 when every recipient was delivered). GetId() is the
// serial number of the send, so that reports of a stopped send can be told
// from those of the next one.
wxDECLARE_EVENT(EVT_SENDMAIL_NOTIFY, wxThreadEvent);

enum SendNotice : int { kSendNoticeLogLine = 0, kSendNoticeOutcome = 1 };

// Queues a session's reports to a window as EVT_SENDMAIL_NOTIFY. The session
// calls it on its own thread; the window must stop the session (request_stop)
// before it is destroyed, after which no report is queued any more.
class WindowSessionReceiver final : public SessionReceiver {
public:
    WindowSessionReceiver(wxEvtHandler* target, int sendSerial) : target_(target), serial_(sendSerial) {}

    void LogLine(std::string line) override;
    void Outcome(int outcome) override;

private:
    wxEvtHandler* target_;
    int serial_;
};

}  // namespace quillpost
