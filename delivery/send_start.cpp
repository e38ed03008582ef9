#include "delivery/send_start.h"

#include <utility>

#include "delivery/smtp_session.h"

namespace quillpost {

std::jthread StartSend(SendJob job, bool secure, const SentHistory& history) {
    history.BeforeSession();
    std::jthread session = StartSendSession(std::move(job), secure);
    history.AfterSessionStarted();
    return session;
}

}  // namespace quillpost
