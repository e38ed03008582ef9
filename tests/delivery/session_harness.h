#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "delivery/send_job.h"
#include "delivery/smtp_session.h"

namespace quillpost::test {

// Collects what a session reports, for the test thread to read.
class CollectingReceiver final : public SessionReceiver {
public:
    void LogLine(LogSide side, std::string text) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(FormatLogLine(side, text));
        changed_.notify_all();
    }
    void Progress(const SendProgress& progress) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(progress);
    }
    void Finished(const SendSummary& summary) override {
        std::lock_guard lock(mutex_);
        summary_ = summary;
        outcome_ = summary.AllDelivered() ? 1 : 0;
        ++outcomes_;
        changed_.notify_all();
    }
    std::optional<SendSummary> Summary() const {
        std::lock_guard lock(mutex_);
        return summary_;
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<SendProgress> Progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::optional<int> Outcome() const {
        std::lock_guard lock(mutex_);
        return outcome_;
    }
    int OutcomeCount() const {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const std::string& seen : lines_)
                if (seen == line) return true;
            return false;
        });
    }
    bool WaitForLineStarting(const std::string& start, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const std::string& seen : lines_)
                if (seen.rfind(start, 0) == 0) return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<SendProgress> progress_;
    std::optional<int> outcome_;
    std::optional<SendSummary> summary_;
    int outcomes_ = 0;
};

struct SessionResult {
    std::vector<std::string> lines;
    std::optional<int> outcome;  // 1 when the summary says every recipient got it
    std::optional<SendSummary> summary;
    std::vector<SendProgress> progress;
    std::chrono::milliseconds elapsed{0};

    bool Has(const std::string& line) const {
        for (const std::string& seen : lines)
            if (seen == line) return true;
        return false;
    }
    bool HasContaining(const std::string& part) const {
        for (const std::string& seen : lines)
            if (seen.find(part) != std::string::npos) return true;
        return false;
    }
};

// Timing for tests: nothing times out by accident, pauses are short.
inline SessionTiming FastTiming() {
    SessionTiming timing;
    timing.replyTimeout = std::chrono::milliseconds(5000);
    timing.finalReplyTimeout = std::chrono::milliseconds(5000);
    timing.batchPause = std::chrono::milliseconds(30);
    timing.connectTimeout = std::chrono::milliseconds(5000);
    timing.retryWaits = {};
    return timing;
}

inline SendJob MakeJob(int port, std::vector<std::string> recipients, const std::string& messageFile) {
    SendJob job;
    job.smtpServer = "127.0.0.1";
    job.smtpPort = port;
    job.senderAddress = "sender@example.test";
    job.recipientList = std::move(recipients);
    job.messageFilePath = messageFile;
    job.timing = FastTiming();
    return job;
}

inline std::vector<std::string> NumberedRecipients(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) list.push_back("r" + std::to_string(i) + "@example.test");
    return list;
}

// Runs a session to its end on its own thread.
inline SessionResult RunSession(SendJob job, ConnectionSecurity security) {
    auto receiver = std::make_shared<CollectingReceiver>();
    job.notifyReceiver = receiver;
    auto start = std::chrono::steady_clock::now();
    StartSendSession(std::move(job), security).join();
    SessionResult result;
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    result.lines = receiver->Lines();
    result.outcome = receiver->Outcome();
    result.summary = receiver->Summary();
    result.progress = receiver->Progress();
    if (result.summary) {
        // Every recipient in exactly one place.
        const SendSummary& s = *result.summary;
        EXPECT_EQ(s.delivered + s.refused.size() + s.skippedInvalid.size() + s.unusable.size() + s.notAttempted,
                  s.total);
    }
    return result;
}

// EHLO names the host in full, or the address literal of the local end.
inline bool IsHelloWithOurName(const std::string& line, const std::string& verb = "EHLO") {
    if (line.rfind(verb + " ", 0) != 0) return false;
    const std::string name = line.substr(verb.size() + 1);
    return name == "[127.0.0.1]" || (name.find('.') != std::string::npos && name.front() != '[');
}

inline SessionResult RunSession(SendJob job, bool secure = false) {
    return RunSession(std::move(job), secure ? ConnectionSecurity::Tls : ConnectionSecurity::None);
}

}  // namespace quillpost::test
