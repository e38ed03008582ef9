#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "delivery/send_report.h"

namespace quillpost {

// The status line of a send, in the order a send goes through them.
inline constexpr std::string_view kCreatingEmailStatus = "Creating email...";
inline constexpr std::string_view kSendingEmailStatus = "Sending email...";
inline constexpr std::string_view kSentOkStatus = "Sending email...OK";
inline constexpr std::string_view kSentFailureStatus = "Sending email...Failure";

// What the starter of a send shows when the session's outcome arrives.
struct OutcomeReport {
    bool delivered = false;              // the outcome was 1: every recipient got it
    std::vector<std::string> logTexts;   // appended to the log, in order, each as one AppendLog
    std::string_view status;             // kSentOkStatus or kSentFailureStatus
};
OutcomeReport DescribeOutcome(int outcome);
OutcomeReport DescribeOutcome(const SendSummary& summary);

// "Failed to sent email." and where to get help: check the SMTP settings or
// write to the support address (a program setting) with the log above.
std::string SendFailureText();

}  // namespace quillpost
