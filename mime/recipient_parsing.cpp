#include "mime/recipient_parsing.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quillpost {

namespace {

// What a byte of an entry's address is to the extraction, as a table indexed
// by byte: this test runs once per character of a pasted list.
enum ByteKind : unsigned char { kKept, kRemoved, kBlank };
constexpr std::array<ByteKind, 256> kAddressByteKinds = [] {
    std::array<ByteKind, 256> table{};
    for (unsigned char c : std::string_view("\"'><?*#()[]{}|")) table[c] = kRemoved;
    table[' '] = table['\t'] = kBlank;
    return table;
}();

bool IsAddressBlank(char c) { return c == ' ' || c == '\t'; }

// Finds the next of one or two separator characters with memchr, which
// scans many bytes per step; a pasted list is megabytes long.
class SeparatorFinder {
public:
    SeparatorFinder(std::string_view text, char first, char second)
        : end_(text.data() + text.size()),
          first_(first),
          second_(second),
          nextFirst_(text.data()),
          nextSecond_(text.data()) {
        nextFirst_ = Find(text.data(), first_);
        nextSecond_ = first_ == second_ ? nextFirst_ : Find(text.data(), second_);
    }

    // The first separator at or after from, or the end of the text.
    const char* Next(const char* from) {
        if (nextFirst_ < from) nextFirst_ = Find(from, first_);
        if (first_ == second_) return nextFirst_;
        if (nextSecond_ < from) nextSecond_ = Find(from, second_);
        return std::min(nextFirst_, nextSecond_);
    }

    const char* end() const { return end_; }

private:
    const char* Find(const char* from, char c) const {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
        return found ? static_cast<const char*>(found) : end_;
    }

    const char* end_;
    char first_, second_;
    const char* nextFirst_;
    const char* nextSecond_;
};

std::size_t CountSeparators(std::string_view text, char first, char second) {
    SeparatorFinder finder(text, first, second);
    std::size_t count = 0;
    for (const char* p = finder.Next(text.data()); p != finder.end(); p = finder.Next(p + 1)) ++count;
    return count;
}

// The splitting rule shared by SplitAtSeparator and ParseRecipients: blanks
// cut from both ends of every piece but the last, whose trailing blanks stay;
// empty pieces are not passed on.
template <typename TakePiece>
void ForEachPiece(std::string_view text, char first, char second, TakePiece takePiece) {
    SeparatorFinder finder(text, first, second);
    const char* start = text.data();
    for (;;) {
        const char* stop = finder.Next(start);
        const bool last = stop == finder.end();
        const char* begin = start;
        while (begin != stop && *begin == ' ') ++begin;
        const char* after = stop;
        if (!last) {
            while (after != begin && after[-1] == ' ') --after;
        }
        if (after != begin) takePiece(std::string_view(begin, static_cast<std::size_t>(after - begin)));
        if (last) return;
        start = stop + 1;
    }
}

// Blanks at the ends of the address or beside its '@' are a typing slip and
// go; any other run of blanks stays, and so makes the address unsendable.
void DropLooseBlanks(std::string& text, std::size_t from) {
    std::size_t out = from;
    for (std::size_t i = from; i < text.size();) {
        if (!IsAddressBlank(text[i])) {
            text[out++] = text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsAddressBlank(text[end])) ++end;
        const bool loose = out == from || end == text.size() || text[out - 1] == '@' || text[end] == '@';
        if (!loose) {
            while (i < end) text[out++] = text[i++];
        }
        i = end;
    }
    text.resize(out);
}

void AppendBareAddress(std::string_view entry, std::string& bare) {
    std::string_view address = entry;
    if (const std::size_t open = entry.find('<'); open != std::string_view::npos) {
        address = entry.substr(open + 1);
        if (const std::size_t close = address.find('>'); close != std::string_view::npos) {
            address = address.substr(0, close);
        }
    }
    // Whole runs between removed characters are appended at once.
    const std::size_t start = bare.size();
    bool blanks = false;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const ByteKind kind = kAddressByteKinds[static_cast<unsigned char>(address[i])];
        if (kind == kKept) continue;
        if (kind == kBlank) {
            blanks = true;
            continue;
        }
        bare.append(address.substr(runStart, i - runStart));
        runStart = i + 1;
    }
    bare.append(address.substr(runStart));
    if (blanks) DropLooseBlanks(bare, start);
}

// The address of one piece of a field as both parsers take it; false when
// the piece holds none.
bool TakeAddress(std::string_view piece, std::string& address) {
    address.clear();
    AppendBareAddress(TrimFieldWhiteSpace(piece), address);
    ToLowerAscii(address);
    return !address.empty();
}

// The display name of an entry: the text before its '<', unquoted when it is
// one quoted string, else with its stray quotes dropped (a comma inside
// quotes splits a name and leaves one on each side). Runs of white space and
// control bytes become one blank.
std::string DisplayNameOf(std::string_view entry) {
    const std::size_t open = entry.find('<');
    if (open == std::string_view::npos) return {};
    const std::string_view typed = TrimFieldWhiteSpace(entry.substr(0, open));
    std::string text;
    const bool quoted = typed.size() >= 2 && typed.front() == '"' && typed.back() == '"';
    for (std::size_t i = quoted ? 1 : 0, end = quoted ? typed.size() - 1 : typed.size(); i < end; ++i) {
        if (quoted && typed[i] == '\\' && i + 1 < end) ++i;
        else if (typed[i] == '"') continue;
        text += typed[i];
    }
    std::string name;
    for (const char c : text) {
        if (!IsFieldWhiteSpace(c) && !HasControlByte(std::string_view(&c, 1))) {
            name += c;
        } else if (!name.empty() && name.back() != ' ') {
            name += ' ';
        }
    }
    if (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

bool IsFieldWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimFieldWhiteSpace(std::string_view text) {
    while (!text.empty() && IsFieldWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsFieldWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> SplitAtSeparator(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    if (text.empty() || separator == '\0') return pieces;
    pieces.reserve(CountSeparators(text, separator, separator) + 1);
    ForEachPiece(text, separator, separator, [&pieces](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

std::string ExtractAddress(std::string_view entry) {
    std::string bare;
    AppendBareAddress(entry, bare);
    return bare;
}

bool ParseRecipients(std::string_view fieldText, AddressList& list, SkipSet* skipSet) {
    if (fieldText.empty()) return false;
    // ',' and ';' separate alike. Quotes give no protection: a comma inside a
    // display name splits the entry there.
    const std::size_t entries = CountSeparators(fieldText, ',', ';') + 1;
    // Grown by doubling: a caller that adds one entry at a time to a long
    // list must not copy the whole list each time.
    if (list.capacity() - list.size() < entries) list.reserve(std::max(list.size() + entries, 2 * list.capacity()));
    if (skipSet) skipSet->Reserve(skipSet->size() + entries);

    // Addresses go through the skip set in small groups whose buckets are
    // prefetched together; the order in which they are taken is unchanged.
    constexpr std::size_t kGroup = 16;
    std::array<std::string, kGroup> group;  // reused: a skipped duplicate costs no allocation
    std::array<std::uint64_t, kGroup> hashes{};
    std::size_t count = 0;
    const auto takeGroup = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            if (skipSet && !skipSet->Insert(group[i], hashes[i])) continue;
            list.push_back(group[i]);
        }
        count = 0;
    };
    ForEachPiece(fieldText, ',', ';', [&](std::string_view piece) {
        std::string& address = group[count];
        if (!TakeAddress(piece, address)) return;
        if (skipSet) {
            hashes[count] = SkipSet::HashOf(address);
            skipSet->Prefetch(hashes[count]);
        }
        if (++count == kGroup) takeGroup();
    });
    takeGroup();
    return true;
}

bool ParseAddressEntries(std::string_view fieldText, AddressEntries& entries, SkipSet* skipSet) {
    if (fieldText.empty()) return false;
    ForEachPiece(fieldText, ',', ';', [&](std::string_view piece) {
        AddressEntry entry;
        if (!TakeAddress(piece, entry.address)) return;
        if (skipSet && !skipSet->Insert(entry.address)) return;
        entry.name = DisplayNameOf(piece);
        entries.push_back(std::move(entry));
    });
    return true;
}

bool IsValidAddress(std::string_view address) {
    if (address.empty()) return false;
    bool atSeen = false;
    bool dotJustAfterAt = false;  // the previous character was a dot after the '@'
    bool dotAfterAt = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (c == '@') {
            if (atSeen) return false;
            if (i + 1 < address.size() && address[i + 1] == '.') return false;
            atSeen = true;
        } else if (c == '.') {
            if (dotJustAfterAt) return false;
            if (atSeen) {
                dotJustAfterAt = true;
                dotAfterAt = true;
            } else {
                dotJustAfterAt = false;
            }
        } else if (IsAddressBlank(c)) {
            return false;
        } else {
            dotJustAfterAt = false;
        }
    }
    return dotAfterAt && !dotJustAfterAt;
}

bool HasControlByte(std::string_view address) {
    return std::any_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool IsUnsendableAddress(std::string_view address) {
    return HasControlByte(address) || address.find(' ') != std::string_view::npos;
}

bool IsSkippedAddress(std::string_view address, bool skipInvalid) {
    return IsUnsendableAddress(address) || (skipInvalid && !IsValidAddress(address));
}

std::string_view CutAtLineEnd(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace quillpost
