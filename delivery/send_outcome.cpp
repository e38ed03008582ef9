#include "delivery/send_outcome.h"

#include "platform/program_settings.h"

namespace quillpost {

std::string SendFailureText() {
    std::string text = "Failed to sent email. Please check the SMTP settings";
    const std::string support = ProgramSettings::Installed().Value("support_address");
    if (!support.empty()) text += ", or contact <" + support + "> with the information above";
    return text + ".";
}

OutcomeReport DescribeOutcome(int outcome) {
    OutcomeReport report;
    report.delivered = outcome == 1;
    if (report.delivered) {
        report.logTexts = {"\r\nSent email successfully."};
        report.status = kSentOkStatus;
    } else {
        report.logTexts = {"", SendFailureText()};
        report.status = kSentFailureStatus;
    }
    return report;
}

OutcomeReport DescribeOutcome(const SendSummary& summary) { return DescribeOutcome(summary.AllDelivered() ? 1 : 0); }

}  // namespace quillpost
