#include "widgets/sort_keys.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace quillpost {

namespace {

// isspace takes unsigned char values; a byte above 0x7F is negative where char is signed and must
// be cast first.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Moves `pos` past leading blanks and one sign; true when the sign was '-'.
bool SkipBlanksAndSign(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return text[pos++] == '-';
    return false;
}

// Parses the number at the start of `text`; returns it and where it ended.
double ParseLeadingNumber(std::string_view text, size_t& end) {
    size_t pos = 0;
    const bool negative = SkipBlanksAndSign(text, pos);
    // from_chars reads no sign of its own here and ignores the locale's decimal point.
    double value = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan"; isfinite turns them away, since a NaN has no place
    // in an ordering. An `end` of 0 tells SizeKey that there was no number.
    if (result.ec == std::errc::invalid_argument || !std::isfinite(value) || result.ptr == first) {
        end = 0;
        return 0;
    }
    end = static_cast<size_t>(result.ptr - text.data());
    return negative ? -value : value;
}

// Needs only operator<, so it serves numbers and the arrays of date parts alike.
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The integers between separators, or nothing when the text lacks `count - 1` of them.
template <size_t Count>
std::optional<std::array<std::int64_t, Count>> SplitIntegers(std::string_view text, char separator) {
    std::array<std::int64_t, Count> parts{};
    for (size_t i = 0; i < Count; ++i) {
        const size_t next = i + 1 < Count ? text.find(separator) : text.size();
        if (next == std::string_view::npos) return std::nullopt;
        parts[i] = LeadingInteger(text.substr(0, next));
        if (i + 1 < Count) text.remove_prefix(next + 1);
    }
    return parts;
}

int CompareText(std::string_view a, std::string_view b) {
    // strcoll needs terminated strings; cell texts are short.
    const std::string left(a), right(b);
    const int result = std::strcoll(left.c_str(), right.c_str());
    // strcoll may return any int; CompareCells negates the result, which would overflow for
    // INT_MIN.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CompareUnordered(SortType type, std::string_view a, std::string_view b) {
    switch (type) {
        case SortType::Number: return Order(LeadingNumber(a), LeadingNumber(b));
        case SortType::Size: return Order(SizeKey(a), SizeKey(b));
        case SortType::Date: {
            const auto left = SplitIntegers<3>(a, '-');
            const auto right = SplitIntegers<3>(b, '-');
            if (!left || !right) return 0;
            return Order(*left, *right);
        }
        case SortType::Time: {
            const auto left = SplitIntegers<2>(a, ':');
            const auto right = SplitIntegers<2>(b, ':');
            if (!left || !right) return 0;
            return Order((*left)[0] * 60 + (*left)[1], (*right)[0] * 60 + (*right)[1]);
        }
        case SortType::LongTime: {
            const auto left = SplitIntegers<3>(a, ':');
            const auto right = SplitIntegers<3>(b, ':');
            if (!left || !right) return 0;
            const auto seconds = [](const std::array<std::int64_t, 3>& t) { return t[0] * 3600 + t[1] * 60 + t[2]; };
            return Order(seconds(*left), seconds(*right));
        }
        case SortType::Text: break;
    }
    return CompareText(a, b);
}

}  // namespace

SortType SortTypeFromInt(int value) {
    // Relies on Text and LongTime being the lowest and highest enumerators, with no gap between
    // them.
    if (value < static_cast<int>(SortType::Text) || value > static_cast<int>(SortType::LongTime)) {
        return SortType::Text;
    }
    return static_cast<SortType>(value);
}

double LeadingNumber(std::string_view text) {
    size_t end = 0;
    return ParseLeadingNumber(text, end);
}

std::int64_t LeadingInteger(std::string_view text) {
    size_t pos = 0;
    const bool negative = SkipBlanksAndSign(text, pos);
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = 1'000'000'000'000;  // far beyond any date or time part
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        if (value < kLimit) value = value * 10 + (text[pos] - '0');
    }
    return negative ? -value : value;
}

double SizeKey(std::string_view text) {
    size_t end = 0;
    const double number = ParseLeadingNumber(text, end);
    if (end == 0) return 0;
    if (end < text.size() && text[end] == ' ') ++end;
    if (end >= text.size()) return number;
    switch (text[end]) {
        case 'K':
        case 'k': return number * 0x1p10;
        case 'M':
        case 'm': return number * 0x1p20;
        case 'G':
        case 'g': return number * 0x1p30;
        case 'T':
        case 't': return number * 0x1p40;
        default: return number;
    }
}

int CompareCells(SortType type, std::string_view a, std::string_view b, bool ascending) {
    const int result = CompareUnordered(type, a, b);
    return ascending ? result : -result;
}

std::string SizeText(std::uint64_t bytes) {
    // to_chars, unlike printf, keeps "." whatever locale the window system set.
    const auto fixed = [](double value, int precision, const char* unit) {
        std::array<char, 32> buffer{};
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
        return std::string(buffer.data(), result.ptr) + unit;
    };
    const double n = static_cast<double>(bytes);
    if (bytes < 1000) return std::to_string(bytes) + " B";
    if (bytes < 1024000) return fixed(n / 1024.0, 1, " KB");
    if (bytes < 1048576000) return fixed(n / 1048576.0, 2, " MB");
    return fixed(n / 1073741824.0, 2, " GB");
}

}  // namespace quillpost
