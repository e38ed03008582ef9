#include "delivery/envelope.h"

#include <vector>

#include "delivery/suppression_list.h"
#include "delivery/sent_addresses.h"
#include "mime/skip_set.h"

namespace quillpost {

const std::string_view kNobodyLeftText =
    "The email has been sent to all recipients successfully at the last time.\n\n"
    "If you need to send the same email again, please check off the skip option on Options.";

namespace {

constexpr std::string_view kChooseSourceText = "Please choose a HTML file.";
constexpr std::string_view kEnterFromText = "Please enter mail \"From\".";
constexpr std::string_view kEnterToText = "Please enter mail \"To\".";

Failure<FieldProblem> Problem(SendField field, bool empty, std::string_view text) {
    return {std::string(text), {field, empty}};
}

Result<void, FieldProblem> CheckFields(const MessageDraft& draft, bool needsTo) {
    if (draft.sourcePath.empty()) return Problem(SendField::SourceFile, true, kChooseSourceText);
    if (draft.from.empty()) return Problem(SendField::MailFrom, true, kEnterFromText);
    if (needsTo && draft.to.empty()) return Problem(SendField::MailTo, true, kEnterToText);
    AddressList from;
    ParseRecipients(draft.from, from);
    if (from.empty()) return Problem(SendField::MailFrom, false, kEnterFromText);
    return {};
}

}  // namespace

Result<void, FieldProblem> CheckSendFields(const MessageDraft& draft) { return CheckFields(draft, true); }

Result<void, FieldProblem> CheckMergeSendFields(const MessageDraft& draft) { return CheckFields(draft, false); }

Failure<SendRefusal> FieldRefusal(Failure<FieldProblem> problem) { return {std::move(problem.text), {problem.cause}}; }

Result<BuiltEnvelope, SendRefusal> BuildEnvelope(const MessageDraft& draft, const std::string& skippedAddressesPath,
                                                 const std::vector<std::string>& suppressionLists) {
    if (Result<void, FieldProblem> checked = CheckSendFields(draft); !checked)
        return FieldRefusal(std::move(checked).error());
    BuiltEnvelope result;
    AddressList from;
    ParseRecipients(draft.from, from);  // duplicates kept: only the first counts
    result.envelope.senderAddress = std::move(from.front());

    // The addresses sent before are left out after the duplicates, so that each is counted once.
    SkipSet sent;
    if (!skippedAddressesPath.empty()) {
        if (Result<void> loaded = LoadSentAddresses(skippedAddressesPath, sent); !loaded)
            return Failure<SendRefusal>{std::move(loaded).error().text, {}};
    }
    SkipSet suppressed;
    if (Result<void> loaded = LoadSuppressionLists(suppressionLists, suppressed); !loaded)
        return Failure<SendRefusal>{std::move(loaded).error().text, {}};
    SkipSet taken;
    AddressList& recipients = result.envelope.recipientList;
    ParseRecipients(draft.to, recipients, &taken);
    ParseRecipients(draft.cc, recipients, &taken);
    ParseRecipients(draft.bcc, recipients, &taken);
    if (!sent.empty()) {
        result.skippedSent =
            std::erase_if(recipients, [&](const std::string& address) { return sent.Contains(address); });
    }
    if (!suppressed.empty())
        result.skippedSuppressed =
            std::erase_if(recipients, [&](const std::string& address) { return suppressed.Contains(address); });
    result.nobodyLeft = recipients.empty();
    return result;
}

}  // namespace quillpost
