#include "recipients/recipient_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mime/recipient_parsing.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace quillpost {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The most of a skipped line that the report quotes.
constexpr std::size_t kQuotedLineBytes = 40;

// One piece of a line: split at the first comma, skipped without an '@'.
// False when it holds no address.
bool TakeLine(std::string_view line, std::vector<RecipientEntry>& entries) {
    const std::size_t comma = line.find(',');
    const std::string_view addressPart = comma == std::string_view::npos ? line : line.substr(comma + 1);
    if (addressPart.find('@') == std::string_view::npos) return false;
    RecipientEntry entry;
    if (comma != std::string_view::npos) entry.name = TrimFieldWhiteSpace(line.substr(0, comma));
    entry.address = TrimFieldWhiteSpace(addressPart);
    ToLowerAscii(entry.address);
    entries.push_back(std::move(entry));
    return true;
}

// The start of a line for the report: whole characters, control characters as
// blanks (the line is shown in a window), "..." when cut.
std::string QuotedStart(std::string_view line) {
    std::string quoted;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(line, at));
        if (quoted.size() + length > kQuotedLineBytes) return quoted + "...";
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (c < 0x20 || c == 0x7F) {
            quoted += ' ';
        } else {
            quoted.append(line.substr(at, length));
        }
        at += length;
    }
    return quoted;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
    return GroupedDigits(count) + " " + (count == 1 ? one : many);
}

// Where a piece of at most kRecipientLinePiece bytes of the line ends; never
// inside a multi-byte character. (A line end that does not fit into the
// piece would be read alone, as an empty line.)
std::size_t PieceEnd(std::string_view line) {
    if (line.size() <= kRecipientLinePiece) return line.size();
    // line[end] is the first byte after the piece, and it exists because the line is longer than
    // the piece. While it is a UTF-8 continuation byte (10xxxxxx) the cut moves back: for a
    // two-byte character at offsets 1022 and 1023, end goes from 1023 to 1022 and the character
    // opens the next piece.
    std::size_t end = kRecipientLinePiece;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    // An end of 0 would take nothing off the line and keep the loop in ReadRecipientLines running
    // forever, so a run of continuation bytes is cut at the full length.
    return end == 0 ? kRecipientLinePiece : end;
}

std::string SystemErrorText(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

std::string MegabytesText(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

std::size_t LineAt(std::string_view text, std::size_t offset) {
    return 1 +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The message for a failed load: the first line names the file, the rest says why.
std::string FailureText(const RecipientFileCause& cause, const std::string& path) {
    const std::string shown = EscapeControlCharacters(path);
    const std::string opening = "Failed to open file \"" + shown + "\".";
    std::string loading = "Failed to load file \"" + shown + "\".";
    switch (cause.error) {
        case RecipientFileError::CannotOpen: return opening + "\n\n" + SystemErrorText(cause.sysError) + ".";
        case RecipientFileError::CannotRead:
            return loading + "\n\nIt could not be read: " + SystemErrorText(cause.sysError) + ".";
        case RecipientFileError::TooLarge:
            return loading + "\n\nIt is too large (" + MegabytesText(cause.size) +
                   "): a recipient file may hold at most " + MegabytesText(kMaxRecipientFileBytes) + ".";
        case RecipientFileError::NulByte:
            return loading + "\n\nIt is not a text file: line " + std::to_string(cause.line) + " holds a NUL byte.";
        case RecipientFileError::NotUtf8:
            return loading + "\n\nIt is not UTF-8 text: line " + std::to_string(cause.line) +
                   " holds bytes that are not UTF-8. Save the file as UTF-8 and load it again.";
    }
    return loading;
}

}  // namespace

std::vector<RecipientEntry> ReadRecipientLines(std::string_view text, RecipientLineCounts* counts) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<RecipientEntry> entries;
    RecipientLineCounts counted;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const bool hasLineEnd = newline != std::string_view::npos;
        std::string_view line = text.substr(0, hasLineEnd ? newline : text.size());
        text.remove_prefix(hasLineEnd ? newline + 1 : text.size());
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++counted.lines;
        const std::string_view whole = line;
        bool anyAddress = false;
        do {
            const std::size_t end = PieceEnd(line);
            anyAddress = TakeLine(line.substr(0, end), entries) || anyAddress;
            line.remove_prefix(end);
        } while (!line.empty());
        if (!anyAddress && !TrimFieldWhiteSpace(whole).empty()) {
            if (counted.notAddresses++ == 0) {
                counted.firstNotAddress = counted.lines;
                counted.firstNotAddressText = QuotedStart(TrimFieldWhiteSpace(whole));
            }
        }
    }
    if (counts) *counts = std::move(counted);
    return entries;
}

Result<std::string, RecipientFileCause> ReadRecipientText(const std::string& path, std::size_t maxBytes) {
    const auto fail = [&path](RecipientFileCause cause) {
        return Failure<RecipientFileCause>{FailureText(cause, path), cause};
    };
    File file = File::Open(path, FileAccess::Read);
    std::optional<FileStatus> info;
    if (!file.IsOpen() || !(info = file.Status()) || info->kind == FileStatus::Kind::Folder) {
        return fail({.error = RecipientFileError::CannotOpen,
                     .sysError = info && info->kind == FileStatus::Kind::Folder ? EISDIR : errno});
    }
    const bool regular = info->kind == FileStatus::Kind::Regular;
    if (regular && info->size > maxBytes) {
        return fail({.error = RecipientFileError::TooLarge, .size = static_cast<std::size_t>(info->size)});
    }
    // Read to the end rather than trusting the size: a pipe or a growing file has none.
    std::string text;
    if (regular) text.reserve(static_cast<std::size_t>(info->size));
    char buffer[1 << 16];
    for (;;) {
        const std::int64_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) return fail({.error = RecipientFileError::CannotRead, .sysError = errno});
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > maxBytes) return fail({.error = RecipientFileError::TooLarge, .size = text.size()});
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        return fail({.error = RecipientFileError::NulByte, .line = LineAt(text, nul)});
    }
    if (const std::size_t bad = ValidUtf8Prefix(text); bad != text.size()) {
        return fail({.error = RecipientFileError::NotUtf8, .line = LineAt(text, bad)});
    }
    return text;
}

Result<RecipientFile, RecipientFileCause> LoadRecipientFile(const std::string& path, std::size_t maxBytes) {
    Result<std::string, RecipientFileCause> text = ReadRecipientText(path, maxBytes);
    if (!text) return std::move(text).error();
    RecipientFile file;
    file.entries = ReadRecipientLines(*text, &file.counts);
    return file;
}

std::string RecipientLoadSummary(const RecipientFile& file, std::size_t newAddresses) {
    const RecipientLineCounts& counts = file.counts;
    std::string summary =
        Counted(counts.lines, "line", "lines") + ", " + Counted(file.entries.size(), "address", "addresses");
    if (newAddresses < file.entries.size()) {
        const std::size_t known = file.entries.size() - newAddresses;
        summary += " (" + GroupedDigits(known) + " already listed)";
    }
    if (counts.notAddresses > 0) {
        summary += "; " + Counted(counts.notAddresses, "line is not an address", "lines are not addresses") +
                   " (first: line " + GroupedDigits(counts.firstNotAddress) + " \"" + counts.firstNotAddressText +
                   "\")";
    }
    return summary;
}

std::string RecipientExportLines(const std::vector<std::string_view>& fieldTexts) {
    std::string lines;
    for (const std::string_view field : fieldTexts) {
        std::string text(field);
        std::replace(text.begin(), text.end(), ';', ',');
        for (std::string_view piece : SplitAtSeparator(text, ',')) {
            piece = TrimFieldWhiteSpace(piece);
            std::string_view name, address = piece;
            if (const std::size_t open = piece.find('<'); open != std::string_view::npos) {
                name = TrimFieldWhiteSpace(piece.substr(0, open));
                address = piece.substr(open + 1);
                address = TrimFieldWhiteSpace(address.substr(0, address.find('>')));
            }
            if (address.empty()) continue;
            lines.append(name).append(",").append(address).append("\r\n");
        }
    }
    return lines;
}

bool SaveRecipientFile(const std::string& path, const std::vector<std::string_view>& fieldTexts) {
    // A file of the user's, not a secret: the usual permissions under the umask.
    return WriteFileAtomically(path, RecipientExportLines(fieldTexts), UsualFileMode());
}

}  // namespace quillpost
