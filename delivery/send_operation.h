#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "delivery/access_token_source.h"
#include "delivery/connection_security.h"
#include "delivery/envelope.h"
#include "delivery/send_job.h"
#include "delivery/sent_history.h"
#include "delivery/smtp_session.h"
#include "delivery/temporary_message_file.h"
#include "mime/message_failure.h"
#include "mime/message_draft.h"
#include "platform/result.h"

namespace quillpost {

// The server a send or a connection test talks to.
struct SendServer {
    std::string host;
    std::int32_t port = 25;
    ConnectionSecurity security = ConnectionSecurity::None;
    bool login = false;  // AUTH with authName and authPass
    std::string authName;
    std::string authPass;
    std::string extraCaFile;  // roots trusted besides the system's; empty for none
    // Set for an OAuth 2.0 login: authName signs in with this source's bearer token.
    std::shared_ptr<AccessTokenSource> accessToken;
};

// How a send treats its recipients, and its waits.
struct SendPolicy {
    bool skipInvalid = false;      // leave out (and record) addresses that are not name@domain.tld
    bool skipAlreadySent = false;  // leave out the history's addresses when the message is unchanged
    SessionTiming timing;
};

// One send, as the window and the command line both drive it: Prepare (the
// field checks and the envelope, through the sent history), WriteMessage (the
// temporary message file, under the caller's progress target), Start (the
// session on its own thread), then either the summary arrives (Finish) or
// Cancel. The thread is never detached: a session nobody waits for any more
// goes to the reaper (session_reaper.h).
class SendOperation {
public:
    SendOperation(MessageDraft draft, SentHistory history, SendPolicy policy);
    // A session still running is stopped.
    ~SendOperation();
    SendOperation(const SendOperation&) = delete;
    SendOperation& operator=(const SendOperation&) = delete;

    // A send that may go ahead; the failure (see SendRefusal) sends nothing.
    struct Preparation {
        bool nobodyLeft = false;  // no recipient remains; show kNobodyLeftText
    };
    Result<Preparation, SendRefusal> Prepare();
    // The suppression lists whose addresses Prepare leaves out.
    void SetSuppressionLists(std::vector<std::string> lists) { suppressionLists_ = std::move(lists); }
    // The envelope until Start hands its recipients to the session.
    const Envelope& OperationEnvelope() const { return envelope_; }
    // How many recipients Prepare found, also after Start.
    std::size_t Recipients() const { return recipients_; }
    // Recipients of the fields left out because the history says they got this message.
    std::size_t SkippedAsSent() const { return skippedSent_; }
    // Recipients left out as on a suppression list.
    std::size_t Suppressed() const { return suppressed_; }

    // A mail merge, in place of Prepare and WriteMessage: the field checks
    // but To's, then every recipient gets the message messages makes for
    // them, one transaction each. The counts of the list's rows left out as
    // sent before and as suppressed go into the summary.
    Result<Preparation, SendRefusal> PrepareMerge(AddressList recipients,
                                                  std::shared_ptr<const PersonalMessages> messages,
                                                  std::size_t skippedSent, std::size_t suppressed);

    // Writes the draft's message into a new temporary file (the output's path
    // is not used); the failure has the text to show.
    Result<void, MessageFailureCause> WriteMessage(MessageOutput output);
    // The written message file; empty before WriteMessage succeeded.
    std::string MessagePath() const;

    // Starts the session: a changed message's sent-addresses file is deleted
    // first and its record written once the session runs. The receiver gets
    // every report on the session's thread; its summary carries SkippedAsSent.
    // False when no thread could be started: nothing was sent.
    // The server's password moves into the session's job.
    bool Start(SendServer server, std::shared_ptr<SessionReceiver> receiver);
    bool Started() const { return session_.joinable(); }

    // Stops the session: from the return on it sends, records and reports
    // nothing more. The message file goes once the session lets go of it.
    void Cancel();
    // After the summary: the session's thread ends on its own (joined by the
    // reaper) and the message file is deleted.
    void Finish();
    // Waits for the session's end (after its summary, or after Cancel).
    void Wait();

private:
    MessageDraft draft_;
    SentHistory history_;
    SendPolicy policy_;
    Envelope envelope_;
    std::size_t recipients_ = 0;
    std::size_t skippedSent_ = 0;
    std::size_t suppressed_ = 0;
    std::shared_ptr<TemporaryMessageFile> message_;
    std::shared_ptr<const PersonalMessages> messages_;
    std::vector<std::string> suppressionLists_;
    std::jthread session_;
};

// A connection test (greeting, EHLO, TLS or STARTTLS, the login, QUIT) on its
// own thread, with the same thread rules as SendOperation.
class ConnectionTestOperation {
public:
    using ResultHandler = std::function<void(const ConnectionTestReport&)>;

    ConnectionTestOperation() = default;
    ~ConnectionTestOperation();
    ConnectionTestOperation(const ConnectionTestOperation&) = delete;
    ConnectionTestOperation& operator=(const ConnectionTestOperation&) = delete;

    // The exchange goes to the receiver, then the result to onResult, both on
    // the test's thread and neither once Cancel has returned (Cancel waits for
    // a result's report under way, so onResult must not call it). False when
    // no thread could be started.
    bool Start(SendServer server, const SessionTiming& timing, std::shared_ptr<SessionReceiver> receiver,
               ResultHandler onResult);
    bool Started() const { return test_.joinable(); }
    void Cancel();
    // After the result: the thread ends on its own, joined by the reaper.
    void Finish();
    void Wait();

private:
    // Closed by Cancel: the result is reported only while it is open, under its lock.
    struct ResultGate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<ResultGate> gate_;
    std::jthread test_;
};

// The job of a connection test: the server's settings and who hears the log.
SendJob ConnectionTestJob(SendServer server, const SessionTiming& timing, std::shared_ptr<SessionReceiver> receiver);

}  // namespace quillpost
