#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "delivery/connection_security.h"
#include "delivery/send_job.h"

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

// What a connection test found.
struct ConnectionTestResult {
    bool accepted = false;          // every step passed
    std::string verdict;            // one plain sentence: the step that failed and why, or the success
    std::vector<std::string> log;   // the exchange, as a session reports it
};

// Connects with the job's server settings (server, port, login, extra CA
// file, timing) and runs the greeting, EHLO or HELO, STARTTLS or TLS and the
// login, then QUIT; no message is sent. Runs on the calling thread; the log
// lines also go to the job's receiver when it has one (never its Finished:
// the result is the test's end). A stop request ends it at once, with
// nothing more reported.
ConnectionTestResult TestServerConnection(std::stop_token stop, SendJob job, ConnectionSecurity security);

}  // namespace quillpost
