#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/base64.h"
#include "mime/content_types.h"
#include "mime/file_streams.h"
#include "mime/message_failure.h"
#include "mime/message_draft.h"
#include "mime/recipient_parsing.h"
#include "platform/result.h"
#include "platform/system_info.h"

namespace quillpost {

// What a writer takes from the system. Every member defaults to the real
// source; tests replace them to fix boundaries, dates and content ids.
struct MessageEnvironment {
    std::function<std::optional<Guid>()> newGuid = NewGuid;
    std::function<std::uint32_t()> tickCount = TickCount;
    std::function<int()> random;  // 0..32767; the process-wide generator by default
    std::function<std::time_t()> now;
    std::function<std::string()> hostName;    // the name in content ids
    std::function<std::string()> uniqueText;  // the left part of a Message-ID
    std::function<void()> pauseBeforeStep;    // lets the progress bar's window catch up
    ContentTypeLookup contentTypes = ContentTypeLookup::Installed();

    MessageEnvironment();
};

// The computer's name in lower case for content ids, "Quillpost" when the
// system gives none.
std::string MessageHostName();

// Every CR LF, CR or LF as one space, so a value cannot end its header line.
std::string SingleLineValue(std::string_view value);

// "Name: value" with CR LF. Values are written byte for byte, except that
// line breaks become spaces and a line over 998 characters is folded: before a
// blank, or after a "," or ";" with a tab, or, with neither in reach, cut;
// no line is left holding blanks alone, so trailing blanks past the limit go.
std::string FormatHeaderLine(std::string_view name, std::string_view value);

// The header line of an address list as typed (From): as FormatHeaderLine
// gives it when the value is ASCII; otherwise display names with non-ASCII
// bytes become encoded words and the line is folded to 76 characters.
std::string FormatAddressHeaderLine(std::string_view name, std::string_view value);

// An RFC 5322 address list (To, Cc): entries joined by ", ", each the name's
// phrase and the address in angle brackets, or the address alone; folded
// after a "," or between a name's words so that lines keep to 76 characters
// where they can. Should an entry pass 998 characters on its own, the whole
// value is folded as FormatHeaderLine folds it.
std::string FormatAddressListLine(std::string_view name, const AddressEntries& entries);

// The entries of To and Cc as a send takes them, in their order: an address
// (in any letter case) once, at its first place in To then Cc, and neither an
// unsendable address nor, when skipInvalid, an invalid one.
struct HeaderRecipients {
    AddressEntries to;
    AddressEntries cc;
};
HeaderRecipients ListedRecipients(std::string_view to, std::string_view cc, bool skipInvalid);

// The same for an unstructured text (Subject): a non-ASCII text becomes
// encoded words as a whole.
std::string FormatTextHeaderLine(std::string_view name, std::string_view value);

// A new left part for a Message-ID: the time and 128 random bits.
std::string NewMessageIdText();

// A name parameter line of a part ("\tname=\"a.gif\""); a non-ASCII name gets
// the RFC 2231 form first and an ASCII fallback after it.
std::string NameParameterLines(std::string_view parameter, std::string_view name);

// A header parameter value for use between double quotes: line breaks become
// spaces, and " and \ are escaped.
std::string QuotedParameterValue(std::string_view value);

// The Date header text of a moment: "Tue, 05 Jan 2027 14:03:09 -0100", English
// names, the offset in force at that moment in the process's time zone, "+"
// for a zero offset.
std::string FormatDate(std::time_t when);

// Every CR LF becomes LF, then every LF becomes CR LF; a lone CR stays.
std::string NormalizeLineEnds(std::string_view text);

// The first Size() bytes of the file with its line ends normalised as above,
// read once into the text, which then grows in place to its normalised size,
// so that a large text is held once; nothing when fewer bytes can be read.
std::optional<std::string> ReadNormalizedText(InputFile& file);

// Where a message written per recipient differs from one recipient to the
// next: the writer records, instead of writing them, the header block and the
// bodies that may hold merge fields, and the byte offset in its output where
// each belongs. Everything between is the same for every recipient.
struct MessageLayout {
    enum class Slot { Headers, TextBody, HtmlBody };
    struct Place {
        Slot slot;
        std::uint64_t offset = 0;
        std::string text;  // a body's text as it would have been encoded; empty for Headers
    };
    std::vector<Place> places;
    std::string charset;  // of the HTML body
};

// The common base of the message writers: one writer per message, filled,
// run once through CreateMessage and destroyed.
class MessageWriter {
public:
    MessageWriter();
    virtual ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Writes the whole message file of the draft to the output. On failure
    // after the writer began to open files, no file is left at the output
    // path; the failure's text is the cause's sentence.
    virtual Result<void, MessageFailureCause> CreateMessage() = 0;

    MessageDraft& Draft() { return draft_; }
    const MessageDraft& Draft() const { return draft_; }
    MessageOutput& Output() { return destination_; }
    const MessageOutput& Output() const { return destination_; }
    void SetEnvironment(MessageEnvironment environment) { environment_ = std::move(environment); }
    const MessageEnvironment& Environment() const { return environment_; }

    // Empties the draft and the output (the progress target and notes too),
    // closes any output file and empties the main boundary.
    void Reset();

    // A new boundary: "----=_NextPart_" and the GUID's fields in upper-case
    // hexadecimal; the tick count and five random values when no GUID can be had.
    std::string MakeBoundary() const;
    // The Date header text for the environment's current time.
    std::string FormatDate() const;
    // "<unique@domain>": the domain of the sender's address, else the host name.
    std::string MakeMessageId() const;
    // That domain, which content ids end with too ("localhost" when neither is a dot-atom).
    std::string MessageIdDomain() const;

    // From, To, Cc (when it lists anyone), Subject, Date, Message-ID and then
    // the bulk-mail lines as given, each line ended by CR LF.
    std::string AddressHeaderBlock(const HeaderRecipients& recipients, std::string_view subject,
                                   std::string_view bulkLines) const;

    // With a layout, the next CreateMessage records into it (see MessageLayout).
    void RecordLayout(MessageLayout* layout) { layout_ = layout; }

protected:
    struct FilePart {
        std::string fileName;     // the name after the last "/", as it is
        std::string contentType;  // application/octet-stream when unknown
    };
    // The file name and content type of a file to be written as a part.
    FilePart DescribeFilePart(const std::string& path) const;

    // Notes why the message fails; the first cause noted is kept.
    void ClearFailure() { failure_ = {}; }
    void Fail(MessageFailureCause cause);
    // Notes what is wrong with the source file (unreadable when nothing else is).
    void FailOnSource();
    // The failure noted, for a CreateMessage that stops before opening files.
    quillpost::Failure<MessageFailureCause> Failed() const;

    // Creates the output file at the output path.
    bool CreateOutputFile();
    // Closes the output; a failed write fails the message. On failure the
    // output path is deleted when it names a regular file (through links), so
    // no partial message is left. Returns what CreateMessage returns.
    Result<void, MessageFailureCause> FinishMessage(bool succeeded);

    void Write(std::string_view bytes);
    // From, To, Cc (when it lists anyone), Subject, Date and Message-ID.
    void WriteAddressHeaders();

    // Base64 lines of a whole text, as one call of Base64EncodeLines gives them.
    void WriteBase64Text(std::string_view text);
    // A body that may hold merge fields: base64 lines, or its place in the layout.
    void WriteBodyText(std::string_view text, MessageLayout::Slot slot);
    bool RecordsLayout() const { return layout_ != nullptr; }
    void SetLayoutCharset(const std::string& charset) {
        if (layout_) layout_->charset = charset;
    }
    // The same lines for a text given in pieces: BeginBase64, any number of
    // AddBase64, EndBase64. Only 3,648 bytes are held at a time.
    void BeginBase64();
    void AddBase64(std::string_view bytes);
    void EndBase64();
    // Base64 lines of the file's first Size() bytes, read 3,648 bytes at a
    // time; a read that fails or a file that shrank ends the body early.
    void WriteFileAsBase64Body(InputFile& file);
    // StepProgress and WriteAttachmentPart for each attachment; always true.
    bool WriteAttachments();
    // One attachment part after the main boundary's delimiter, or the one
    // given; nothing at all when the file cannot be opened.
    void WriteAttachmentPart(const std::string& path);
    void WriteAttachmentPart(const std::string& path, std::string_view delimiter);
    // "--" main boundary "--" CR LF.
    void WriteClosingBoundary();

    // Range 0..steps, step 1, position 0 on the progress target, if any.
    void StartProgress(unsigned steps);
    void StepProgress();

    MessageDraft draft_;
    MessageOutput destination_;
    std::string mainBoundary_;

private:
    OutputFile output_;
    MessageFailureCause failure_;
    MessageEnvironment environment_;
    MessageLayout* layout_ = nullptr;
    std::vector<char> base64Block_;
    std::size_t base64Used_ = 0;
};

}  // namespace quillpost
