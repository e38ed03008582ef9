#pragma once

#include <thread>

#include "delivery/connection_security.h"
#include "delivery/send_job.h"
#include "delivery/sent_history.h"

namespace quillpost {

// Starts the session of a filled job on its own thread, with the connection security,
// with the history's steps around it: a changed message's sent-addresses
// file is deleted first and its record written once the session runs. From
// here on the thread owns the job.
//
// The thread is never waited for by a window: to cancel, request_stop() (from
// its return on, the session sends, records and reports nothing more) and
// detach(); after the outcome, detach(). The job's MessageFileOwner keeps the
// message file until the session has let go of it.
std::jthread StartSend(SendJob job, ConnectionSecurity security, const SentHistory& history);

}  // namespace quillpost
