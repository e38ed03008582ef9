#include "mime/merged_message.h"

#include <algorithm>
#include <utility>

#include "mime/base64.h"
#include "mime/bulk_headers.h"
#include "mime/file_streams.h"
#include "mime/html_text.h"
#include "mime/message_file.h"
#include "platform/text.h"

namespace quillpost {
namespace {

void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
    for (const std::string& name : more)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void AppendBase64Lines(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + Base64LinesSize(text.size()));
    out.resize(start + Base64EncodeLines(text.data(), text.size(), out.data() + start));
}

bool IsUtf8Label(std::string charset) {
    ToLowerAscii(charset);
    return charset == "utf-8" || charset == "utf8";
}

}  // namespace

Result<MergedMessage, MessageFailureCause> MergedMessage::Prepare(const MessageDraft& draft, MessageNotes* notes,
                                                                  std::optional<MessageEnvironment> environment) {
    MergedMessage message;
    message.writer_ = NewMessageWriter(draft.type);
    if (!message.writer_) return Failure<MessageFailureCause>{MessageFileErrorText(), {}};
    if (environment) message.writer_->SetEnvironment(std::move(*environment));
    // The message is written once with its varying places left out; what lies
    // between them is read back and kept.
    TemporaryMessagePath templateFile;
    MessageLayout layout;
    MessageWriter& writer = *message.writer_;
    writer.Draft() = draft;
    writer.Output() = MessageOutput{templateFile.Path(), nullptr, notes};
    writer.RecordLayout(&layout);
    MessageFailureCause cause;
    std::optional<std::string> bytes;
    if (templateFile.Path().empty()) {
        cause = {MessageFailure::SourceUnreadable, draft.sourcePath};
    } else if (Result<void, MessageFailureCause> written = writer.CreateMessage(); !written) {
        cause = written.error().cause;
    } else {
        bytes = ReadWholeFile(templateFile.Path());
    }
    writer.RecordLayout(nullptr);
    writer.Output() = MessageOutput{};
    if (!bytes) {
        if (cause.kind == MessageFailure::None) cause = {MessageFailure::SourceUnreadable, draft.sourcePath};
        return Failure<MessageFailureCause>{MessageFileErrorText(), std::move(cause)};
    }

    message.subject_ = MergeTemplate(draft.subject);
    message.bulkHeaders_ = draft.bulkHeaders;
    message.charset_ = layout.charset;
    message.htmlEscape_ = IsUtf8Label(layout.charset) ? FieldEscape::Html : FieldEscape::HtmlAscii;
    message.fieldNames_ = message.subject_.FieldNames();
    std::uint64_t from = 0;
    for (MessageLayout::Place& place : layout.places) {
        message.between_.push_back(bytes->substr(from, place.offset - from));
        from = place.offset;
        Place kept;
        kept.slot = place.slot;
        if (place.slot != MessageLayout::Slot::Headers) {
            kept.body = MergeTemplate(place.text);
            AddNames(message.fieldNames_, kept.body.FieldNames());
            if (!kept.body.HasFields()) {
                AppendBase64Lines(kept.encoded, place.text);
                kept.fixed = true;
            }
            message.sizeHint_ += place.text.size() * 4 / 3 + place.text.size() / 38 + 1024;
        }
        message.places_.push_back(std::move(kept));
    }
    message.between_.push_back(bytes->substr(from));
    AddNames(message.fieldNames_, BulkHeaderFieldNames(draft.bulkHeaders));
    message.sizeHint_ += bytes->size() + 4096;
    return message;
}

void MergedMessage::Render(const MergeRecipient& recipient, std::string& out) const {
    out.clear();
    out.reserve(sizeHint_);
    std::string text;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        out += between_[i];
        const Place& place = places_[i];
        switch (place.slot) {
            case MessageLayout::Slot::Headers: {
                HeaderRecipients to;
                to.to.push_back({std::string(recipient.name), std::string(recipient.address)});
                out += writer_->AddressHeaderBlock(to, subject_.Render(recipient.fields, FieldEscape::None),
                                                   BulkHeaderLines(bulkHeaders_, recipient.fields));
                break;
            }
            case MessageLayout::Slot::TextBody:
            case MessageLayout::Slot::HtmlBody:
                if (place.fixed) {
                    out += place.encoded;
                } else {
                    text.clear();
                    place.body.RenderTo(text, recipient.fields,
                                        place.slot == MessageLayout::Slot::HtmlBody ? htmlEscape_ : FieldEscape::None);
                    AppendBase64Lines(out, text);
                }
                break;
        }
    }
    out += between_.back();
}

std::string MergedMessage::PreviewText(const MergeRecipient& recipient) const {
    std::string headers;
    std::string text;
    std::string html;
    for (const Place& place : places_) {
        switch (place.slot) {
            case MessageLayout::Slot::Headers: {
                HeaderRecipients to;
                to.to.push_back({std::string(recipient.name), std::string(recipient.address)});
                headers = writer_->AddressHeaderBlock(to, subject_.Render(recipient.fields, FieldEscape::None),
                                                      BulkHeaderLines(bulkHeaders_, recipient.fields));
                break;
            }
            case MessageLayout::Slot::TextBody: text = place.body.Render(recipient.fields, FieldEscape::None); break;
            case MessageLayout::Slot::HtmlBody: html = place.body.Render(recipient.fields, htmlEscape_); break;
        }
    }
    if (!html.empty()) text = HtmlToText(html, charset_);
    return headers + "\r\n" + text;
}

bool MergedMessage::WriteFile(const std::string& path, const MergeRecipient& recipient) const {
    std::string message;
    Render(recipient, message);
    OutputFile output;
    bool written = output.Create(path);
    if (written) output.Write(message);
    written = output.Close() && written;
    if (!written) {
        const std::optional<FileStatus> info = StatusOf(path);
        if (info && info->kind == FileStatus::Kind::Regular) RemoveFile(path);
    }
    return written;
}

std::string UnknownMergeFieldsText(const std::vector<std::string>& used, const std::vector<std::string>& columns) {
    const std::vector<std::string> missing = MissingMergeFields(used, columns);
    if (missing.empty()) return {};
    std::string text = missing.size() == 1 ? "The message uses the field " : "The message uses the fields ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
        text += "{{" + missing[i] + "}}";
    }
    text += missing.size() == 1 ? ", which the list has no column for." : ", which the list has no columns for.";
    text += " The list's columns: ";
    for (std::size_t i = 0; i < columns.size(); ++i) text += (i > 0 ? ", " : "") + columns[i];
    return text + ".";
}

std::string MergedMessageFileName(std::size_t number, std::size_t count, std::string_view address) {
    std::string digits = std::to_string(number);
    const std::size_t width = std::max<std::size_t>(4, std::to_string(count).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    std::string name = digits + "-";
    for (const char c : address.substr(0, 200)) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("@.-+_").find(c) != std::string_view::npos;
        name += kept ? c : '_';
    }
    return name + ".eml";
}

}  // namespace quillpost
