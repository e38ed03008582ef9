#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delivery/access_token_source.h"
#include "delivery/send_report.h"
#include "mime/personal_messages.h"
#include "mime/recipient_parsing.h"

namespace quillpost {

class TemporaryMessageFile;

// Every wait of a session. The defaults are the product's; tests and the
// command line shorten them.
struct SessionTiming {
    std::chrono::milliseconds replyTimeout{60'000};        // each wait to send or for a whole reply
    std::chrono::milliseconds finalReplyTimeout{120'000};  // the reply to the final dot
    std::chrono::milliseconds batchPause{3'000};           // between connections, in three steps
    std::chrono::milliseconds connectTimeout{60'000};      // the connect, name lookup included
    // Personal messages: the least time from the start of one transaction to
    // the next (a sending rate); the batch pause is waited as well when longer.
    std::chrono::milliseconds messageInterval{0};
    // The waits before each retry of a batch after a temporary failure; empty: no retry.
    std::vector<std::chrono::milliseconds> retryWaits{std::chrono::seconds(30), std::chrono::minutes(2),
                                                      std::chrono::minutes(5)};
};

// The parameter block of one send, handed whole to the session's thread.
struct SendJob {
    std::string smtpServer;
    std::int32_t smtpPort = 25;
    std::string senderAddress;
    AddressList recipientList;  // To, then Cc, then Bcc
    bool srvReqAuth = false;    // log in with authName
    std::string authName;
    std::string authPass;
    std::string messageFilePath;
    // Set: every recipient gets the message these make for them, one
    // transaction each, and messageFilePath is not used.
    std::shared_ptr<const PersonalMessages> messages;
    bool skipInvalidEmails = false;
    std::string sentFilePath;  // empty: delivered addresses are not recorded
    std::shared_ptr<SessionReceiver> notifyReceiver;

    // Roots trusted besides the system's store by the secure session; may be empty.
    std::string extraCaFile;
    // Set for an OAuth 2.0 login: authName signs in with this source's bearer token, authPass is unused.
    std::shared_ptr<AccessTokenSource> accessToken;
    // Turns smtpServer into an IPv4 address (network byte order); empty: the
    // system's resolver. Whatever it answers, the server's certificate is
    // checked against smtpServer.
    std::function<std::optional<std::uint32_t>(const std::string&)> resolveHost;
    SessionTiming timing;
    // Keeps the message file until the session lets go of it, also after a cancel.
    std::shared_ptr<TemporaryMessageFile> messageFileOwner;
};

}  // namespace quillpost
