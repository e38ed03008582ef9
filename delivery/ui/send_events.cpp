#include "delivery/ui/send_events.h"

#include <utility>

wxDEFINE_EVENT(quillpost::EVT_SENDMAIL_NOTIFY, wxThreadEvent);

namespace quillpost {

void WindowSessionReceiver::LogLine(std::string line) {
    auto* event = new wxThreadEvent(EVT_SENDMAIL_NOTIFY, serial_);
    event->SetInt(kSendNoticeLogLine);
    event->SetPayload(std::move(line));
    wxQueueEvent(target_, event);
}

void WindowSessionReceiver::Outcome(int outcome) {
    auto* event = new wxThreadEvent(EVT_SENDMAIL_NOTIFY, serial_);
    event->SetInt(kSendNoticeOutcome);
    event->SetExtraLong(outcome);
    wxQueueEvent(target_, event);
}

}  // namespace quillpost
