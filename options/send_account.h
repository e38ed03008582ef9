#pragma once

#include "delivery/send_operation.h"
#include "options/server_settings.h"

namespace quillpost {

// The server of a send through the account: its host, port, security and
// login. SrvReqSSL and SrvReqStartTLS become the connection security.
SendServer SendServerFor(const SmtpAccount& account);

// How the window's sends treat recipients and wait: the skip switches, the
// pause between connections and the server timeout of the option set.
SendPolicy SendPolicyFor(const MailOptions& options);

}  // namespace quillpost
