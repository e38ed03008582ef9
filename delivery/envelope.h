#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/message_draft.h"
#include "mime/recipient_parsing.h"
#include "platform/result.h"

namespace quillpost {

// The field a failed check asks the user to fill; the window moves the
// keyboard focus there.
enum class SendField { SourceFile, MailFrom, MailTo };

// A field check that failed; the failure's text is the warning box's.
struct FieldProblem {
    SendField field = SendField::SourceFile;
    bool empty = true;  // false: the field has text but no address (From only)

    bool operator==(const FieldProblem&) const = default;
};

// The checks before anything else, in order: a source file, a From text, a To
// text, and an address in From. Cc and Bcc may be empty.
Result<void, FieldProblem> CheckSendFields(const MessageDraft& draft);
// The same for a mail merge, whose recipients come from its list: To is not
// asked for (the To, Cc and Bcc fields are not used).
Result<void, FieldProblem> CheckMergeSendFields(const MessageDraft& draft);

// Why a send was refused before anything was sent; the failure's text is the
// warning box's.
struct SendRefusal {
    // The field check that failed; nothing else was done. Without one, the
    // file of addresses sent before may not be trusted (see LoadSentAddresses)
    // or a suppression list cannot be read: nothing is to be sent then, as it
    // would go to people it must not reach.
    std::optional<FieldProblem> field;

    bool operator==(const SendRefusal&) const = default;
};

// The refusal of a send whose field check failed.
Failure<SendRefusal> FieldRefusal(Failure<FieldProblem> problem);

// Who a send goes to: the first From address, and To, then Cc, then Bcc
// through one skip set, so an address (in any letter case) is sent once and
// none already in the skipped file is sent again.
struct Envelope {
    std::string senderAddress;
    AddressList recipientList;
};

struct BuiltEnvelope {
    Envelope envelope;
    bool nobodyLeft = false;  // no recipient remains; show kNobodyLeftText
    // Recipients of the fields left out because the skipped file holds them,
    // and then those left out as on a suppression list.
    std::size_t skippedSent = 0;
    std::size_t skippedSuppressed = 0;
};

// The checks, then the envelope. skippedAddressesPath names the file of
// addresses already sent to leave out (see SentHistory); empty for none.
// The addresses of the suppression lists are left out too; one that cannot
// be read refuses the send as an untrusted sent file does.
Result<BuiltEnvelope, SendRefusal> BuildEnvelope(const MessageDraft& draft, const std::string& skippedAddressesPath,
                                                 const std::vector<std::string>& suppressionLists = {});

// The information box when no recipient is left (also when the fields hold
// no usable address at all).
extern const std::string_view kNobodyLeftText;

}  // namespace quillpost
