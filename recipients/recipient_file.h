#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "recipients/recipient_entry.h"

namespace quillpost {

// A recipient file: one recipient per line, either an address or a name, a
// comma and an address (further commas belong to the address); lines whose
// address holds no '@' (blank lines, headings) are skipped. No quoting. The
// name and the address are trimmed, the address lower-cased. Lines longer
// than kRecipientLinePiece bytes are read as several lines.
constexpr std::size_t kRecipientLinePiece = 1023;

// The largest recipient file that is loaded (the To, Cc and Bcc fields hold
// 10 MiB each; the rest of the limit leaves room for names and headings).
constexpr std::size_t kMaxRecipientFileBytes = 64u << 20;

// What the lines of a recipient file held, for the report after a load.
// Blank lines count as lines but as neither addresses nor the rest.
struct RecipientLineCounts {
    std::size_t lines = 0;
    std::size_t notAddresses = 0;     // lines with text whose address part holds no '@'
    std::size_t firstNotAddress = 0;  // its 1-based line number, 0 when none
    std::string firstNotAddressText;  // the start of that line
};

// The entries of a recipient file's text, in file order, duplicates kept.
// A UTF-8 byte order mark at the start is skipped.
std::vector<RecipientEntry> ReadRecipientLines(std::string_view text, RecipientLineCounts* counts = nullptr);

enum class RecipientFileError {
    CannotOpen,  // sysError tells why
    CannotRead,  // sysError tells why
    TooLarge,
    NulByte,  // line tells where
    NotUtf8,  // line tells where
};

// Why a recipient file was not loaded. The failure's text is the message for
// the user: its first line names the file, the rest says why.
struct RecipientFileCause {
    RecipientFileError error = RecipientFileError::CannotOpen;
    int sysError = 0;
    std::size_t line = 0;  // 1-based, for NulByte and NotUtf8
    std::size_t size = 0;  // bytes, for TooLarge
};

struct RecipientFile {
    std::vector<RecipientEntry> entries;
    RecipientLineCounts counts;
};

// The whole file as UTF-8 text.
Result<std::string, RecipientFileCause> ReadRecipientText(const std::string& path,
                                                          std::size_t maxBytes = kMaxRecipientFileBytes);

// Reads the whole file before it yields anything: a file that cannot be read,
// is larger than the limit or is not UTF-8 text yields no entries at all.
Result<RecipientFile, RecipientFileCause> LoadRecipientFile(const std::string& path,
                                                            std::size_t maxBytes = kMaxRecipientFileBytes);

// The lines that Save writes for the fields' texts, in order: "name,address"
// and CR LF for each entry, entries split at ',' and ';', the name being what
// stands before '<' and the address what stands between '<' and '>' (or the
// whole entry when it has no '<'). Entries without an address write nothing;
// everything else is written as typed.
std::string RecipientExportLines(const std::vector<std::string_view>& fieldTexts);

// The line that tells what a load found: "20,000 lines, 19,862 addresses;
// 138 lines are not addresses (first: line 17 "Name,Email")", with how many
// of the addresses were listed already (`newAddresses` of them were not).
std::string RecipientLoadSummary(const RecipientFile& file, std::size_t newAddresses);

// Writes the lines for the fields' texts to the file, replacing it as a whole
// (a temporary file in the same folder, then a rename), so that a failed save
// leaves any earlier file as it was. False with errno set on failure.
bool SaveRecipientFile(const std::string& path, const std::vector<std::string_view>& fieldTexts);

}  // namespace quillpost
