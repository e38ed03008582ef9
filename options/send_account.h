#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "delivery/envelope.h"
#include "delivery/send_job.h"
#include "delivery/temporary_message_file.h"
#include "options/server_settings.h"

namespace quillpost {

// The job of one send through the account: its server, port and login, the
// envelope, the written message (kept alive by the job), whether invalid
// addresses are skipped, where delivered addresses are recorded (whatever
// the skip options say; empty for nowhere) and who hears the log.
// SrvReqSSL and SrvReqStartTLS are not copied: they choose the session
// (SmtpAccount::Security).
SendJob NewSendJob(const SmtpAccount& account, Envelope envelope, std::shared_ptr<TemporaryMessageFile> message,
                   std::int32_t skipInvalidEmails, std::string sentFilePath,
                   std::shared_ptr<SessionReceiver> receiver);

// The job of a connection test of the account (TestServerConnection): its
// server, port and login, and who hears the log; no envelope, no message.
SendJob NewConnectionTestJob(const SmtpAccount& account, std::shared_ptr<SessionReceiver> receiver);

}  // namespace quillpost
