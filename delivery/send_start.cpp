/*
 * Runs the start of a session between the two steps of its history.
 */
#include "delivery/send_start.h"

#include <utility>

#include "delivery/smtp_session.h"

namespace quillpost {

std::jthread StartSend(SendJob job, ConnectionSecurity security, const SentHistory& history) {
    history.BeforeSession();
    // job is moved from here on.
    std::jthread session = StartSendSession(std::move(job), security);
    history.AfterSessionStarted();
    return session;
}

}  // namespace quillpost
