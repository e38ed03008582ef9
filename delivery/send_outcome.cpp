#include "delivery/send_outcome.h"

#include "platform/program_settings.h"
#include "platform/text.h"

namespace quillpost {
namespace {

// More names than this are counted, not listed, on a summary's line.
constexpr std::size_t kNamesListed = 10;

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Names(const std::vector<std::string>& addresses) {
    std::string names;
    std::size_t listed = 0;
    for (; listed < addresses.size() && listed < kNamesListed; ++listed) {
        if (listed > 0) names += ", ";
        names += EscapeControlCharacters(addresses[listed]);
    }
    if (listed < addresses.size()) names += ", and " + std::to_string(addresses.size() - listed) + " more";
    return names;
}

// "delivered to 288 of 290 recipients, 2 refused, ..." with only the counts that are not 0.
std::string Counts(const SendSummary& summary) {
    std::string text =
        "delivered to " + std::to_string(summary.delivered) + " of " + Plural(summary.total, "recipient", "recipients");
    if (!summary.refused.empty()) text += ", " + std::to_string(summary.refused.size()) + " refused";
    if (!summary.skippedInvalid.empty())
        text += ", " + std::to_string(summary.skippedInvalid.size()) + " skipped as invalid";
    if (!summary.unusable.empty()) text += ", " + std::to_string(summary.unusable.size()) + " unusable";
    if (summary.skippedSent > 0) text += ", " + std::to_string(summary.skippedSent) + " skipped as already sent";
    if (summary.skippedSuppressed > 0) text += ", " + std::to_string(summary.skippedSuppressed) + " suppressed";
    if (summary.notAttempted > 0) text += ", " + std::to_string(summary.notAttempted) + " not attempted";
    return text;
}

// Who did not get a send that ran to its end.
std::string Missing(const SendSummary& summary) {
    std::string text;
    if (!summary.refused.empty()) text = "the server refused " + Plural(summary.refused.size(), "address", "addresses");
    if (!summary.unusable.empty()) {
        if (!text.empty()) text += " and ";
        text += Plural(summary.unusable.size(), "address", "addresses") + " could not be used";
    }
    return text;
}

std::string Seconds(std::chrono::seconds left) { return std::to_string(left.count()) + " s"; }

}  // namespace

SendResult ResultOf(const SendSummary& summary) {
    if (summary.AllDelivered()) return SendResult::Delivered;
    const bool ranToTheEnd = !summary.stopped && summary.failure.empty() && summary.notAttempted == 0;
    if (ranToTheEnd && summary.delivered > 0) return SendResult::DeliveredWithRefusals;
    return SendResult::Failed;
}

std::vector<std::string> SummaryLines(const SendSummary& summary) {
    std::vector<std::string> lines;
    lines.push_back("Delivered to " + std::to_string(summary.delivered) + " of " +
                    Plural(summary.total, "recipient", "recipients") + " in " +
                    Plural(summary.messages, "message.", "messages."));
    if (!summary.refused.empty()) {
        lines.push_back("Refused by the server: " + std::to_string(summary.refused.size()));
        for (const RefusedRecipient& refused : summary.refused)
            lines.push_back("    " + EscapeControlCharacters(refused.address) + ": " +
                            EscapeControlCharacters(refused.reply));
    }
    if (!summary.skippedInvalid.empty())
        lines.push_back("Skipped as invalid: " + std::to_string(summary.skippedInvalid.size()) + " (" +
                        Names(summary.skippedInvalid) + ")");
    if (!summary.unusable.empty())
        lines.push_back("Not sent, not usable as addresses: " + std::to_string(summary.unusable.size()) + " (" +
                        Names(summary.unusable) + ")");
    if (summary.skippedSent > 0) lines.push_back("Skipped as already sent: " + std::to_string(summary.skippedSent));
    if (summary.skippedSuppressed > 0)
        lines.push_back("Not sent, on the suppression list: " + std::to_string(summary.skippedSuppressed));
    if (summary.notAttempted > 0)
        lines.push_back(
            std::string(summary.stopped ? "Not attempted after the stop: " : "Not attempted after the failure: ") +
            std::to_string(summary.notAttempted));
    if (!summary.retries.empty()) {
        lines.push_back("Retried: " + std::to_string(summary.retries.size()));
        for (const std::string& retry : summary.retries) lines.push_back("    " + EscapeControlCharacters(retry));
    }
    if (!summary.failure.empty()) lines.push_back("The send stopped: " + EscapeControlCharacters(summary.failure));
    return lines;
}

std::string SendFailureText(std::string_view supportAddress) {
    std::string text = "Failed to send email. Please check the SMTP settings.";
    if (const std::string help = ContactSupportSentence(supportAddress); !help.empty())
        text += " " + help + " with the information above.";
    return text;
}

OutcomeReport DescribeOutcome(const SendSummary& summary, std::string_view supportAddress) {
    OutcomeReport report;
    report.result = ResultOf(summary);
    report.delivered = report.result == SendResult::Delivered;
    report.logTexts.push_back("");
    for (std::string& line : SummaryLines(summary)) report.logTexts.push_back(std::move(line));
    switch (report.result) {
        case SendResult::Delivered:
            report.logTexts.push_back("Sent email successfully.");
            report.status = kSentOkStatus;
            report.shortStatus = "Email sent: " + Counts(summary) + ".";
            break;
        case SendResult::DeliveredWithRefusals:
            report.logTexts.push_back("Sent email, but not to every recipient: " + Missing(summary) +
                                      " (listed above).");
            report.status = kSentWithRefusalsStatus;
            report.shortStatus = "Email sent with refusals: " + Counts(summary) + ".";
            break;
        case SendResult::Failed:
            report.logTexts.push_back(SendFailureText(supportAddress));
            report.status = kSentFailureStatus;
            report.shortStatus = "Sending failed: " + Counts(summary) + ".";
            break;
    }
    return report;
}

std::string ProgressText(const SendProgress& progress) {
    if (progress.personal) {
        // The recipient under way is the first not yet done.
        const std::string message =
            "message to recipient " + std::to_string(progress.done + 1) + " of " + std::to_string(progress.total);
        std::string done = std::to_string(progress.done) + " of " + std::to_string(progress.total) + " recipients done";
        if (progress.delivered != progress.done) done += " (" + std::to_string(progress.delivered) + " delivered)";
        switch (progress.phase) {
            case SendProgress::Phase::Connecting: return message + "; " + done;
            case SendProgress::Phase::Sending: return done;
            case SendProgress::Phase::Pausing: return done + "; next message in " + Seconds(progress.waitLeft);
            case SendProgress::Phase::WaitingToRetry:
                return message + " failed for now, retrying in " + Seconds(progress.waitLeft) + "; " + done;
        }
        return done;
    }
    const std::string batch = "batch " + std::to_string(progress.batch) + " of " + std::to_string(progress.batches);
    std::string delivered = std::to_string(progress.delivered) + " of " + std::to_string(progress.total) + " delivered";
    switch (progress.phase) {
        case SendProgress::Phase::Connecting: return batch + ", connecting; " + delivered;
        case SendProgress::Phase::Sending: return batch + "; " + delivered;
        case SendProgress::Phase::Pausing: return delivered + "; next connection in " + Seconds(progress.waitLeft);
        case SendProgress::Phase::WaitingToRetry:
            return batch + " failed for now, retrying in " + Seconds(progress.waitLeft) + "; " + delivered;
    }
    return delivered;
}

std::size_t ProgressPosition(const SendProgress& progress) {
    return progress.personal ? progress.done : progress.delivered;
}

}  // namespace quillpost
