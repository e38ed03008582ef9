#include "delivery/send_operation.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "delivery/session_reaper.h"

namespace quillpost {
namespace {

// The password changes hands without a copy, so none is left behind in freed memory.
SendJob JobFor(SendServer& server) {
    SendJob job;
    job.smtpServer = std::move(server.host);
    job.smtpPort = server.port;
    job.srvReqAuth = server.login;
    job.authName = std::move(server.authName);
    job.authPass.swap(server.authPass);
    job.extraCaFile = std::move(server.extraCaFile);
    job.accessToken = std::move(server.accessToken);
    return job;
}

// Passes a session's reports on, completing its summary with what was left
// out before the session: the session only knows the recipients it was given.
class CompletingReceiver final : public SessionReceiver {
public:
    CompletingReceiver(std::shared_ptr<SessionReceiver> next, std::size_t skippedSent, std::size_t suppressed)
        : next_(std::move(next)), skippedSent_(skippedSent), suppressed_(suppressed) {}

    void LogLine(LogSide side, std::string text) override { next_->LogLine(side, std::move(text)); }
    void Progress(const SendProgress& progress) override { next_->Progress(progress); }
    void Finished(const SendSummary& summary) override {
        SendSummary completed = summary;
        completed.skippedSent = skippedSent_;
        completed.skippedSuppressed = suppressed_;
        next_->Finished(completed);
    }

private:
    std::shared_ptr<SessionReceiver> next_;
    std::size_t skippedSent_;
    std::size_t suppressed_;
};

void Release(std::jthread& thread, bool stop) {
    if (!thread.joinable()) return;
    if (stop) thread.request_stop();
    HandToReaper(std::move(thread));
}

}  // namespace

SendJob ConnectionTestJob(SendServer server, const SessionTiming& timing, std::shared_ptr<SessionReceiver> receiver) {
    SendJob job = JobFor(server);
    job.timing = timing;
    job.notifyReceiver = std::move(receiver);
    return job;
}

SendOperation::SendOperation(MessageDraft draft, SentHistory history, SendPolicy policy)
    : draft_(std::move(draft)), history_(std::move(history)), policy_(std::move(policy)) {}

SendOperation::~SendOperation() { Cancel(); }

Result<SendOperation::Preparation, SendRefusal> SendOperation::Prepare() {
    Result<BuiltEnvelope, SendRefusal> built =
        BuildEnvelope(draft_, history_.SkippedAddressesPath(policy_.skipAlreadySent), suppressionLists_);
    envelope_ = {};
    recipients_ = 0;
    skippedSent_ = 0;
    suppressed_ = 0;
    if (!built) return std::move(built).error();
    envelope_ = std::move(built->envelope);
    recipients_ = envelope_.recipientList.size();
    skippedSent_ = built->skippedSent;
    suppressed_ = built->skippedSuppressed;
    return Preparation{built->nobodyLeft};
}

Result<SendOperation::Preparation, SendRefusal> SendOperation::PrepareMerge(
    AddressList recipients, std::shared_ptr<const PersonalMessages> messages, std::size_t skippedSent,
    std::size_t suppressed) {
    if (Result<void, FieldProblem> checked = CheckMergeSendFields(draft_); !checked)
        return FieldRefusal(std::move(checked).error());
    Preparation prepared;
    AddressList from;
    ParseRecipients(draft_.from, from);
    envelope_.senderAddress = std::move(from.front());
    envelope_.recipientList = std::move(recipients);
    recipients_ = envelope_.recipientList.size();
    skippedSent_ = skippedSent;
    suppressed_ = suppressed;
    messages_ = std::move(messages);
    prepared.nobodyLeft = recipients_ == 0;
    return prepared;
}

Result<void, MessageFailureCause> SendOperation::WriteMessage(MessageOutput output) {
    message_.reset();
    Result<std::shared_ptr<TemporaryMessageFile>, MessageFailureCause> written =
        WriteTemporaryMessage(draft_, std::move(output));
    if (!written) return std::move(written).error();
    message_ = std::move(*written);
    return {};
}

std::string SendOperation::MessagePath() const { return message_ ? message_->Path() : std::string(); }

bool SendOperation::Start(SendServer server, std::shared_ptr<SessionReceiver> receiver) {
    if (session_.joinable() || (!message_ && !messages_)) return false;
    const ConnectionSecurity security = server.security;
    SendJob job = JobFor(server);
    job.senderAddress = envelope_.senderAddress;
    // Moved, not copied: a list may hold a million addresses.
    job.recipientList = std::move(envelope_.recipientList);
    if (messages_) {
        job.messages = messages_;
    } else {
        job.messageFilePath = message_->Path();
        job.messageFileOwner = message_;
    }
    job.skipInvalidEmails = policy_.skipInvalid;
    // Recorded whatever the skip options say, so that a later send can skip them.
    job.sentFilePath = history_.SentFilePath();
    job.notifyReceiver = std::make_shared<CompletingReceiver>(std::move(receiver), skippedSent_, suppressed_);
    job.timing = policy_.timing;
    try {
        history_.BeforeSession();
        session_ = StartSendSession(std::move(job), security);
        history_.AfterSessionStarted();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void SendOperation::Cancel() {
    Release(session_, true);
    // The stopped session holds its own share of the file; the last one deletes it.
    message_.reset();
}

void SendOperation::Finish() {
    Release(session_, false);
    if (message_) message_->Remove();
    message_.reset();
}

void SendOperation::Wait() {
    if (session_.joinable()) session_.join();
}

ConnectionTestOperation::~ConnectionTestOperation() { Cancel(); }

bool ConnectionTestOperation::Start(SendServer server, const SessionTiming& timing,
                                    std::shared_ptr<SessionReceiver> receiver, ResultHandler onResult) {
    if (test_.joinable()) return false;
    const ConnectionSecurity security = server.security;
    auto gate = std::make_shared<ResultGate>();
    try {
        test_ = std::jthread([job = ConnectionTestJob(std::move(server), timing, std::move(receiver)), security, gate,
                              onResult = std::move(onResult)](std::stop_token stop) mutable {
            const ConnectionTestReport result = TestServerConnection(stop, std::move(job), security);
            std::lock_guard lock(gate->mutex);
            if (gate->open) onResult(result);
        });
    } catch (const std::system_error&) {
        return false;
    }
    gate_ = std::move(gate);
    return true;
}

void ConnectionTestOperation::Cancel() {
    if (gate_) {
        // Waits for a result's report under way; none starts afterwards.
        std::lock_guard lock(gate_->mutex);
        gate_->open = false;
    }
    Release(test_, true);
}

void ConnectionTestOperation::Finish() { Release(test_, false); }

void ConnectionTestOperation::Wait() {
    if (test_.joinable()) test_.join();
}

}  // namespace quillpost
