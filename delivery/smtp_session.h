#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "delivery/connection_security.h"
#include "delivery/send_job.h"
#include "platform/result.h"

namespace quillpost {

// The sending thread's bodies: one send to every recipient of the job, over
// plain TCP, over TLS from the first byte, or over plain TCP switched to TLS
// by STARTTLS. Run them on a std::jthread,
//     std::jthread worker(PlainSessionProc, std::move(job));
// and cancel with worker.request_stop(): every wait ends at once, and from
// the moment request_stop() returns the session sends, records and reports
// nothing more (no summary either), except that a message whose 250 had
// already arrived is still recorded as sent. All return 0.
int PlainSessionProc(std::stop_token stop, SendJob job);
int SslSessionProc(std::stop_token stop, SendJob job);
int StartTlsSessionProc(std::stop_token stop, SendJob job);

// Starts the session for the connection security on its own thread.
std::jthread StartSendSession(SendJob job, ConnectionSecurity security);
// The same with secure meaning TLS from the first byte.
std::jthread StartSendSession(SendJob job, bool secure);

// What a connection test found: the verdict, one plain sentence (what the
// server accepted when every step passed, else the failure naming the step
// that failed and why), and the exchange beside it whichever way it went.
struct ConnectionTestReport {
    Result<std::string> verdict = Failure<>{"Test failed."};
    std::vector<std::string> log;  // the exchange, as a session reports it

    // The verdict's sentence, passed or failed.
    const std::string& VerdictText() const { return verdict ? *verdict : verdict.error().text; }
};

// Connects with the job's server settings (server, port, login, extra CA
// file, timing) and runs the greeting, EHLO or HELO, STARTTLS or TLS and the
// login, then QUIT; no message is sent. Runs on the calling thread; the log
// lines also go to the job's receiver when it has one (never its Finished:
// the result is the test's end). A stop request ends it at once, with
// nothing more reported.
ConnectionTestReport TestServerConnection(std::stop_token stop, SendJob job, ConnectionSecurity security);

}  // namespace quillpost
