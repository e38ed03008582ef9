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
inline constexpr std::string_view kSentWithRefusalsStatus = "Sending email...OK, but some recipients were refused";
inline constexpr std::string_view kSentFailureStatus = "Sending email...Failure";

// How a send ended, as a whole.
enum class SendResult {
    Delivered,              // every recipient got it (AllDelivered)
    DeliveredWithRefusals,  // ran to its end and delivered, but the server refused some addresses
    Failed,                 // stopped early, cancelled, or delivered to nobody
};
SendResult ResultOf(const SendSummary& summary);

// What the starter of a send shows when the session's summary arrives; the
// window and the command line show the same texts.
struct OutcomeReport {
    SendResult result = SendResult::Failed;
    bool delivered = false;             // result is Delivered
    std::vector<std::string> logTexts;  // appended to the log, in order, each as one line
    std::string_view status;            // the log window's status line
    std::string shortStatus;            // one line for the composer's status
};
// supportAddress: where the failure text sends the user for help (the
// program's setting support_address; empty for none).
OutcomeReport DescribeOutcome(const SendSummary& summary, std::string_view supportAddress);

// The counts and names of a summary, one line each: delivered (in how many
// messages), refused (each address with the server's reply), skipped as
// invalid, left out as unusable, skipped as already sent, not attempted,
// what was retried and why the send stopped early.
std::vector<std::string> SummaryLines(const SendSummary& summary);

// "Failed to send email." and where to get help: check the SMTP settings, and
// write to the support address with the log above (see ContactSupportSentence).
std::string SendFailureText(std::string_view supportAddress);

// Where a send stands, for a status line or a terminal's bar: the batch, the
// recipients delivered of all, a pause's or retry's countdown; for personal
// messages the message and the recipients done of all.
std::string ProgressText(const SendProgress& progress);
// How far a progress bar of total steps stands: the recipients delivered, or
// done for personal messages.
std::size_t ProgressPosition(const SendProgress& progress);

}  // namespace quillpost
