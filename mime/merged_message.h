#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mail_type.h"
#include "mime/merge_fields.h"
#include "mime/message_failure.h"
#include "mime/message_draft.h"
#include "mime/message_writer.h"
#include "platform/result.h"

namespace quillpost {

// The recipient of one personal message and the values of its fields.
struct MergeRecipient {
    std::string_view name;  // shown in To; may be empty
    std::string_view address;
    MergeTemplate::Lookup fields;
};

// One message written again for each recipient of a merge list. The page is
// scanned, its parts and the attachments encoded and the layout fixed once;
// per recipient only the header block and the bodies that hold fields are
// written: the subject and the text as they stand (the header writer encodes
// the subject), the HTML page with values as character references, the
// unsubscribe links with values percent-encoded. To names the recipient alone;
// the draft's To and Cc are not used.
class MergedMessage {
public:
    // The failure when the message cannot be composed. The notes, when
    // given, are filled as a writer fills them.
    static Result<MergedMessage, MessageFailureCause> Prepare(
        const MessageDraft& draft, MessageNotes* notes = nullptr,
        std::optional<MessageEnvironment> environment = std::nullopt);

    // The fields that the subject, the bodies and the bulk headers use, each
    // once, lower-cased, in that order.
    const std::vector<std::string>& FieldNames() const { return fieldNames_; }

    // The whole message for the recipient, in place of what out held.
    void Render(const MergeRecipient& recipient, std::string& out) const;
    // What the recipient's message says, for a preview: its header block,
    // an empty line and the text of its body (the HTML page as text).
    std::string PreviewText(const MergeRecipient& recipient) const;
    // The same into a new file at path (replaced when it exists); false when it
    // cannot be written, and no partial file is left.
    bool WriteFile(const std::string& path, const MergeRecipient& recipient) const;

private:
    struct Place {
        MessageLayout::Slot slot = MessageLayout::Slot::Headers;
        MergeTemplate body{""};
        std::string encoded;  // a body without fields, encoded once
        bool fixed = false;
    };

    std::unique_ptr<MessageWriter> writer_;  // formats the headers with the draft's From
    std::vector<std::string> between_;       // the bytes before each place, then after the last
    std::vector<Place> places_;
    MergeTemplate subject_{""};
    BulkHeaderOptions bulkHeaders_;
    FieldEscape htmlEscape_ = FieldEscape::Html;
    std::string charset_;
    std::vector<std::string> fieldNames_;
    std::size_t sizeHint_ = 0;
};

// What keeps a merge from starting when the message uses fields that the
// list does not have, for the user; empty when every field is there.
std::string UnknownMergeFieldsText(const std::vector<std::string>& used, const std::vector<std::string>& columns);

// "0007-ann@example.org.eml"-like names for the files of a merge written to a
// folder: the row's number padded to the count's digits, then the address
// with every character that is not a letter, digit, '@', '.', '-', '+' or '_'
// replaced by '_', cut to 200 characters.
std::string MergedMessageFileName(std::size_t number, std::size_t count, std::string_view address);

}  // namespace quillpost
