#include "mime/message_writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "mime/bulk_headers.h"
#include "mime/header_encoding.h"
#include "mime/utf8.h"
#include "platform/file_io.h"
#include "platform/random.h"
#include "platform/path.h"

namespace quillpost {
namespace {

// RFC 5322's limit for one header line, line end not counted.
constexpr std::size_t kMaxHeaderLine = 998;
// Whole lines of base64 per read, so every full read ends at a line end; at
// least 64 KiB, so that a large attachment costs few reads and writes.
constexpr std::size_t kFileReadSize = kBase64LineInputBytes * 1150;
// With any other size, each full block but the last would end in a short line, possibly with
// padding in the middle of the body.
static_assert(kFileReadSize % kBase64LineInputBytes == 0);

// Leading zeros are not written. Callers that need a fixed width add a higher digit and cut it off
// again.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

MessageEnvironment::MessageEnvironment()
    : random(NextRandom),
      now([] { return std::time(nullptr); }),
      hostName(MessageHostName),
      uniqueText(NewMessageIdText),
      pauseBeforeStep([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }) {}

std::string MessageHostName() {
    std::optional<std::string> name = ComputerName();
    if (!name) return "Quillpost";
    for (char& c : *name) {
        // Only A to Z are changed, by arithmetic, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return *name;
}

std::string SingleLineValue(std::string_view value) {
    std::string line;
    line.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // CR LF counts as one line end and gives one blank: "a\r\nb" becomes "a b". Without line
        // ends a value cannot run over into a header line of its own.
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return line;
}

std::string FormatHeaderLine(std::string_view name, std::string_view value) {
    std::string rest = std::string(name) + ": " + SingleLineValue(value);
    if (rest.size() <= kMaxHeaderLine) return rest + "\r\n";

    std::string folded;
    // Content starts after "Name: " on the first line, after the blank on the others.
    std::size_t contentStart = name.size() + 2;
    // Each round moves one line of at most 998 bytes to folded. It takes more from rest than the
    // one tab it may put back, so the loop ends.
    while (rest.size() > kMaxHeaderLine) {
        // When only trailing blanks overrun the limit they go: folded, they would
        // make a line of blanks alone. Otherwise every fold below leaves text after it.
        if (const std::size_t lastVisible = rest.find_last_not_of(" \t"); lastVisible < kMaxHeaderLine) {
            rest.erase(lastVisible + 1);
            break;
        }
        // A blank at index 998 still counts: the fold goes before it, leaving 998 bytes on the
        // line.
        std::size_t blank = rest.find_last_of(" \t", kMaxHeaderLine);
        // Folding at a blank must leave something other than blanks on the line.
        if (blank != std::string::npos && (blank <= contentStart || rest.find_first_not_of(" \t") > blank))
            blank = std::string::npos;
        // A separator stays on the line it ends, so its last possible index is 997, one less than
        // for a blank. One inside the header name is ignored.
        std::size_t separator = rest.find_last_of(",;", kMaxHeaderLine - 1);
        if (separator != std::string::npos && separator < contentStart) separator = std::string::npos;

        // The later fold point wins. With a comma at 500 and a blank at 501 the fold is at the
        // blank; with a comma at 900 and the same blank it comes after the comma.
        if (blank != std::string::npos && (separator == std::string::npos || blank >= separator + 1)) {
            // Folding before a blank adds nothing once the line is unfolded.
            folded.append(rest, 0, blank).append("\r\n");
            // The blank stays at the front of rest, where it marks the next line as a
            // continuation.
            rest.erase(0, blank);
        } else {
            std::size_t cut = separator != std::string::npos ? separator + 1 : kMaxHeaderLine;
            // Never split a UTF-8 sequence.
            while (separator == std::string::npos && cut > contentStart + 1 &&
                   (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
                // Stepping back to the first byte of the character keeps it whole. The loop
                // condition leaves at least one byte of content on the line.
                --cut;
            }
            folded.append(rest, 0, cut).append("\r\n");
            // There is no blank to continue with here, so a tab is put in; unlike a fold at a
            // blank, this adds a character to the unfolded value.
            rest = std::string("\t").append(rest, cut);
        }
        // From the second line on, a single blank or tab stands before the content instead of the
        // header name.
        contentStart = 1;
    }
    return folded + rest + "\r\n";
}

namespace {

// An encoded line, unless some line would pass the hard limit: then the plain folding.
std::string SevenBitHeaderLine(std::string_view name, const std::string& value) {
    std::string line = FoldedHeaderLine(name, value);
    // Measures each line between its line ends. One line that is too long is enough to send the
    // whole value, still in its encoded form, through FormatHeaderLine.
    for (std::size_t start = 0, end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2) {
        if (end - start > kMaxHeaderLine) return FormatHeaderLine(name, value);
    }
    return line;
}

}  // namespace

std::string FormatAddressHeaderLine(std::string_view name, std::string_view value) {
    const std::string line = SingleLineValue(value);
    if (!HasNonAscii(line)) return FormatHeaderLine(name, value);
    // Encoded words may stand in a display name but not within a mail address, so this header
    // cannot be encoded as a whole the way FormatTextHeaderLine does it.
    return SevenBitHeaderLine(name, EncodeDisplayNames(line));
}

std::string FormatAddressListLine(std::string_view name, const AddressEntries& entries) {
    std::string folded;
    std::string line = std::string(name) + ":";
    std::string value;  // unfolded, for the fallback
    bool lineHoldsUnit = false;
    bool tooLong = false;
    for (const AddressEntry& entry : entries) {
        // The units a line may be folded between: the words of a name (a quoted
        // name is one), then the address.
        const std::string phrase = entry.name.empty() ? std::string() : DisplayNamePhrase(entry.name);
        std::string address = HeaderAddress(entry.address);
        if (!phrase.empty()) {
            std::string bracketed(1, '<');
            address = std::move(bracketed.append(address).append(1, '>'));
        }
        std::vector<std::string_view> units;
        if (!phrase.empty()) {
            std::string_view words = phrase;
            for (std::size_t blank; phrase.front() != '"' && (blank = words.find(' ')) != std::string_view::npos;) {
                units.push_back(words.substr(0, blank));
                words.remove_prefix(blank + 1);
            }
            units.push_back(words);
        }
        units.push_back(address);

        if (!value.empty()) {
            line += ',';
            value += ", ";
        }
        value.append(phrase).append(phrase.empty() ? "" : " ").append(address);
        const std::size_t entryLength = phrase.size() + (phrase.empty() ? 0 : 1) + address.size();
        // An entry that fits on a line of its own starts one rather than being split.
        const bool foldBefore =
            line.size() + 1 + entryLength > kFoldedHeaderLine && 1 + entryLength <= kFoldedHeaderLine;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (lineHoldsUnit && ((i == 0 && foldBefore) || line.size() + 1 + units[i].size() > kFoldedHeaderLine)) {
                folded.append(line).append("\r\n");
                line.clear();
            }
            line.append(" ").append(units[i]);
            lineHoldsUnit = true;
            tooLong = tooLong || line.size() > kMaxHeaderLine;
        }
    }
    if (tooLong) return FormatHeaderLine(name, value);
    if (!lineHoldsUnit) line += ' ';
    return folded + line + "\r\n";
}

HeaderRecipients ListedRecipients(std::string_view to, std::string_view cc, bool skipInvalid) {
    HeaderRecipients listed;
    SkipSet taken;
    const auto skipped = [skipInvalid](const AddressEntry& entry) {
        return IsSkippedAddress(entry.address, skipInvalid);
    };
    ParseAddressEntries(to, listed.to, &taken);
    ParseAddressEntries(cc, listed.cc, &taken);
    std::erase_if(listed.to, skipped);
    std::erase_if(listed.cc, skipped);
    return listed;
}

std::string FormatTextHeaderLine(std::string_view name, std::string_view value) {
    const std::string line = SingleLineValue(value);
    if (!HasNonAscii(line)) return FormatHeaderLine(name, value);
    return SevenBitHeaderLine(name, EncodedWords(line));
}

// Joins the time in seconds, a dot and hexadecimal digits from a GUID, or from eight random
// numbers when there is none. These characters are all allowed in a dot-atom, which lets
// MakeMessageId fall back on this text.
std::string NewMessageIdText() {
    std::string text = std::to_string(static_cast<long long>(std::time(nullptr))) + ".";
    if (const std::optional<Guid> guid = NewGuid()) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%08X%04X%04X", guid->data1, guid->data2, guid->data3);
        text += hex;
        // Adding 0x100 forces three digits and cutting the first leaves two: 0x0A becomes "10A",
        // then "0A".
        for (const std::uint8_t byte : guid->data4) text += Hex(byte + 0x100u).substr(1);
    } else {
        // The same trick for four digits: 0x1F becomes "1001F", then "001F".
        for (int i = 0; i < 8; ++i) text += Hex(static_cast<std::uint32_t>(NextRandom()) + 0x10000u).substr(1);
    }
    return text;
}

std::string NameParameterLines(std::string_view parameter, std::string_view name) {
    const std::string line = SingleLineValue(name);
    std::string lines("\t");
    if (HasNonAscii(line)) {
        const std::string value = ExtendedParameterValue(line);
        // Past one line, RFC 2231 continuations (name*0*=, name*1*= ...), never
        // splitting a %XX escape; a tab counts as one column here.
        constexpr std::size_t kLineLength = 76;
        if (1 + parameter.size() + 2 + value.size() + 1 <= kLineLength) {
            lines.append(parameter).append("*=").append(value).append(";\r\n\t");
        } else {
            std::size_t at = 0;
            for (unsigned section = 0; at < value.size(); ++section) {
                const std::string head = std::string(parameter) + "*" + std::to_string(section) + "*=";
                const std::size_t room = kLineLength - 2 - head.size();
                std::size_t end = std::min(value.size(), at + room);
                if (end < value.size()) {
                    if (value[end - 1] == '%') end -= 1;
                    else if (end >= 2 && value[end - 2] == '%') end -= 2;
                }
                lines.append(head).append(value, at, end - at).append(";\r\n\t");
                at = end;
            }
        }
        return lines.append(parameter).append("=\"").append(QuotedParameterValue(AsciiFallbackName(line))).append("\"");
    }
    return lines.append(parameter).append("=\"").append(QuotedParameterValue(name)).append("\"");
}

std::string QuotedParameterValue(std::string_view value) {
    std::string quoted;
    for (const char c : SingleLineValue(value)) {
        // Quotes and backslashes would end or change the quoted string, so each gets a backslash
        // before it: a"b becomes a\"b.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

std::string FormatDate(std::time_t when) {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalTime local = ToLocalTime(when).value_or(ToUniversalTime(when));
    const std::tm& t = local.fields;
    const long offsetMinutes = std::labs(local.offsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[static_cast<std::size_t>(t.tm_wday) % 7], t.tm_mday,
                  kMonths[static_cast<std::size_t>(t.tm_mon) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  local.offsetSeconds >= 0 ? '+' : '-', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

namespace {

// Appends the text with every bare LF made CR LF; a CR LF whose CR ended the
// text appended before stays one line end.
void AppendNormalized(std::string& normalized, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1) {
        normalized.append(text.substr(start, at - start));
        const bool afterCr = at > 0 ? text[at - 1] == '\r' : !normalized.empty() && normalized.back() == '\r';
        normalized += afterCr ? "\n" : "\r\n";
    }
    normalized.append(text.substr(start));
}

}  // namespace

std::string NormalizeLineEnds(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size() + text.size() / 32);
    AppendNormalized(normalized, text);
    return normalized;
}

std::optional<std::string> ReadNormalizedText(InputFile& file) {
    // Read once, a piece at a time, each piece appended with its line ends
    // made CR LF. The text has room for a CR every 16 bytes, so a page with LF
    // line ends grows without being moved.
    if (!file.Rewind()) return std::nullopt;
    const std::uint64_t size = file.Size();
    if (size > std::string().max_size() / 2) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(size);
    std::string text;
    text.reserve(length + length / 16);
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<char> piece(std::min(kPiece, length));
    for (std::size_t at = 0; at < length;) {
        const std::size_t wanted = std::min(kPiece, length - at);
        if (file.ReadFull(piece.data(), wanted) != wanted) return std::nullopt;
        AppendNormalized(text, std::string_view(piece.data(), wanted));
        at += wanted;
    }
    return text;
}

MessageWriter::MessageWriter() { Reset(); }

MessageWriter::~MessageWriter() = default;

void MessageWriter::Reset() {
    draft_ = MessageDraft{};
    destination_ = MessageOutput{};
    output_.Close();
    mainBoundary_.clear();
}

std::string MessageWriter::MakeBoundary() const {
    if (const std::optional<Guid> guid = environment_.newGuid ? environment_.newGuid() : std::nullopt) {
        std::string boundary =
            "----=_NextPart_" + Hex(guid->data1) + "_" + Hex(guid->data2) + "_" + Hex(guid->data3) + "_";
        for (const std::uint8_t byte : guid->data4) boundary += Hex(byte);
        return boundary;
    }
    std::array<int, 5> values{};
    for (int& value : values) value = environment_.random();
    return "----=_NextPart_" + Hex(environment_.tickCount()) + "_" + Hex(static_cast<std::uint32_t>(values[4])) + "_" +
           Hex(static_cast<std::uint32_t>(values[3])) + "_" + Hex(static_cast<std::uint32_t>(values[2])) +
           Hex(static_cast<std::uint32_t>(values[1])) + Hex(static_cast<std::uint32_t>(values[0]));
}

std::string MessageWriter::FormatDate() const { return quillpost::FormatDate(environment_.now()); }

MessageWriter::FilePart MessageWriter::DescribeFilePart(const std::string& path) const {
    FilePart part;
    part.fileName = FileNamePart(path);
    std::optional<std::string> type;
    // The type follows from the extension alone; the file is not opened. Without an extension or a
    // known type the default applies. The type found is brought to one line because it goes
    // straight into a header.
    if (const auto extension = FileExtension(path)) type = environment_.contentTypes.LookupContentType(*extension);
    part.contentType = type ? SingleLineValue(*type) : std::string(kDefaultContentType);
    return part;
}

void MessageWriter::Fail(MessageFailureCause cause) {
    // The first failure is kept, since later ones are often its consequences.
    if (failure_.kind == MessageFailure::None) failure_ = std::move(cause);
}

void MessageWriter::FailOnSource() {
    MessageFailureCause cause = SourceFileProblem(draft_.sourcePath);
    if (cause.kind == MessageFailure::None) cause = {MessageFailure::SourceUnreadable, draft_.sourcePath};
    Fail(std::move(cause));
}

quillpost::Failure<MessageFailureCause> MessageWriter::Failed() const {
    return {MessageFailureSentence(failure_), failure_};
}

bool MessageWriter::CreateOutputFile() {
    if (output_.Create(destination_.path)) return true;
    Fail({OutputFailureOf(output_.Error(), true), destination_.path});
    return false;
}

Result<void, MessageFailureCause> MessageWriter::FinishMessage(bool succeeded) {
    if (!output_.Close()) {
        Fail({OutputFailureOf(output_.Error(), false), destination_.path});
        succeeded = false;
    }
    if (succeeded) failure_ = {};
    // Only a message file goes: an output such as /dev/null or a pipe is left alone.
    if (!succeeded && !destination_.path.empty()) {
        const std::optional<FileStatus> info = StatusOf(destination_.path);
        if (info && info->kind == FileStatus::Kind::Regular) RemoveFile(destination_.path);
    }
    if (succeeded) return {};
    return Failed();
}

void MessageWriter::Write(std::string_view bytes) { output_.Write(bytes); }

void MessageWriter::WriteAddressHeaders() {
    if (layout_) {
        layout_->places.push_back({MessageLayout::Slot::Headers, output_.Position(), {}});
        return;
    }
    // Without a recipient a field of the bulk headers has no value: its default stands.
    const std::string bulkLines =
        BulkHeaderLines(draft_.bulkHeaders, [](std::string_view) { return std::optional<std::string_view>(); });
    Write(AddressHeaderBlock(ListedRecipients(draft_.to, draft_.cc, draft_.skipInvalidAddresses), draft_.subject,
                             bulkLines));
}

std::string MessageWriter::AddressHeaderBlock(const HeaderRecipients& recipients, std::string_view subject,
                                              std::string_view bulkLines) const {
    std::string block = FormatAddressHeaderLine("From", draft_.from);
    block += FormatAddressListLine("To", recipients.to);
    if (!recipients.cc.empty()) block += FormatAddressListLine("Cc", recipients.cc);
    block += FormatTextHeaderLine("Subject", subject);
    block += FormatHeaderLine("Date", FormatDate());
    block += "Message-ID: " + MakeMessageId() + "\r\n";
    block += bulkLines;
    return block;
}

void MessageWriter::WriteBodyText(std::string_view text, MessageLayout::Slot slot) {
    if (layout_) {
        layout_->places.push_back({slot, output_.Position(), std::string(text)});
        return;
    }
    WriteBase64Text(text);
}

std::string MessageWriter::MessageIdDomain() const {
    std::string domain = AddressDomain(SingleLineValue(draft_.from));
    if (domain.empty()) domain = environment_.hostName ? environment_.hostName() : std::string();
    if (!IsDotAtom(domain)) domain = "localhost";
    return domain;
}

std::string MessageWriter::MakeMessageId() const {
    const std::string domain = MessageIdDomain();
    std::string unique = environment_.uniqueText ? environment_.uniqueText() : NewMessageIdText();
    if (!IsDotAtom(unique)) unique = NewMessageIdText();
    return "<" + unique + "@" + domain + ">";
}

void MessageWriter::WriteBase64Text(std::string_view text) {
    BeginBase64();
    AddBase64(text);
    EndBase64();
}

// A base64 body is one BeginBase64, any number of AddBase64 calls and one EndBase64. All of them
// share a single block, so two bodies cannot be in progress at once.
void MessageWriter::BeginBase64() {
    base64Block_.resize(kFileReadSize);
    base64Used_ = 0;
}

void MessageWriter::AddBase64(std::string_view bytes) {
    // Whole blocks of 64 lines end at a line end, so the lines run on across blocks.
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), kFileReadSize - base64Used_);
        std::copy_n(bytes.data(), taken, base64Block_.data() + base64Used_);
        base64Used_ += taken;
        bytes.remove_prefix(taken);
        if (base64Used_ == kFileReadSize) {
            output_.Commit(
                Base64EncodeLines(base64Block_.data(), kFileReadSize, output_.Reserve(Base64LinesSize(kFileReadSize))));
            base64Used_ = 0;
        }
    }
}

void MessageWriter::EndBase64() {
    if (base64Used_ > 0) {
        output_.Commit(
            Base64EncodeLines(base64Block_.data(), base64Used_, output_.Reserve(Base64LinesSize(kFileReadSize))));
    }
    base64Used_ = 0;
}

void MessageWriter::WriteFileAsBase64Body(InputFile& file) {
    std::vector<char> buffer(kFileReadSize);
    std::uint64_t remaining = file.Size();
    while (remaining > 0) {
        const std::size_t wanted = remaining < kFileReadSize ? static_cast<std::size_t>(remaining) : kFileReadSize;
        const std::size_t got = file.ReadFull(buffer.data(), wanted);
        if (got > 0) {
            output_.Commit(Base64EncodeLines(buffer.data(), got, output_.Reserve(Base64LinesSize(kFileReadSize))));
        }
        if (got < wanted) break;  // the file shrank or a read failed: end with what was read
        remaining -= got;
    }
}

bool MessageWriter::WriteAttachments() {
    for (const std::string& path : draft_.attachments) {
        StepProgress();
        WriteAttachmentPart(path);
    }
    return true;
}

void MessageWriter::WriteAttachmentPart(const std::string& path) {
    WriteAttachmentPart(path, "--" + mainBoundary_ + "\r\n");
}

void MessageWriter::WriteAttachmentPart(const std::string& path, std::string_view delimiter) {
    const FilePart part = DescribeFilePart(path);
    std::optional<InputFile> file = InputFile::Open(path);
    if (!file) return;
    Write(std::string(delimiter) + "Content-Type: " + part.contentType + ";\r\n" +
          NameParameterLines("name", part.fileName) +
          "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n" +
          NameParameterLines("filename", part.fileName) + "\r\n\r\n");
    WriteFileAsBase64Body(*file);
    Write("\r\n\r\n");
}

void MessageWriter::WriteClosingBoundary() { Write("--" + mainBoundary_ + "--\r\n"); }

void MessageWriter::StartProgress(unsigned steps) {
    if (!destination_.progress) return;
    destination_.progress->SetRange(steps);
    destination_.progress->SetStep(1);
    destination_.progress->SetPosition(0);
}

void MessageWriter::StepProgress() {
    if (!destination_.progress) return;
    if (environment_.pauseBeforeStep && destination_.progress->PausesBeforeStep()) environment_.pauseBeforeStep();
    destination_.progress->StepIt();
}

}  // namespace quillpost
