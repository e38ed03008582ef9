#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "delivery/send_job.h"

namespace quillpost {

// The sending thread's bodies: one send to every recipient of the job, over
// plain TCP or over TLS from the first byte. Run them on a std::jthread,
//     std::jthread worker(PlainSessionProc, std::move(job));
// and cancel with worker.request_stop(): every wait ends at once, and from
// the moment request_stop() returns the session sends, records and reports
// nothing more (no outcome either). Both return 0.
int PlainSessionProc(std::stop_token stop, SendJob job);
int SslSessionProc(std::stop_token stop, SendJob job);

// Starts the plain or the secure session on its own thread.
std::jthread StartSendSession(SendJob job, bool secure);

// A log line as the receiver gets it: the side's prefix ("<<< " for ours,
// ">>> " for the server's) and the text without leading line breaks.
std::string FormatLogLine(LogSide side, std::string_view text);

}  // namespace quillpost
