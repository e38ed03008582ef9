#include "platform/file_glob.h"

#include <cctype>
#include <cstddef>

namespace quillpost {
namespace {

char Fold(char c, bool caseSensitive) {
    return caseSensitive ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Matches one "[...]" set at pattern[p] (just after the "["); p moves past its "]".
bool MatchesSet(const std::string& pattern, std::size_t& p, char c, bool caseSensitive) {
    bool negate = p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^');
    if (negate) ++p;
    bool matched = false;
    bool first = true;
    // A "]" in first place is a member, not the end: "[]a]" matches "]" or "a".
    while (p < pattern.size() && (first || pattern[p] != ']')) {
        first = false;
        char low = Fold(pattern[p], caseSensitive);
        char high = low;
        // For "[a-c]" low is 'a' and high is 'c'; in "[a-]" the "-" comes before "]" and stays an
        // ordinary member.
        if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
            high = Fold(pattern[p + 2], caseSensitive);
            p += 2;
        }
        // c must already be folded by the caller, as the bounds are.
        if (c >= low && c <= high) matched = true;
        ++p;
    }
    if (p < pattern.size()) ++p;
    return matched != negate;
}

bool Matches(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n, bool caseSensitive) {
    while (p < pattern.size()) {
        const char token = pattern[p];
        if (token == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            if (p == pattern.size()) return true;
            for (std::size_t from = n; from <= name.size(); ++from) {
                if (Matches(pattern, p, name, from, caseSensitive)) return true;
            }
            return false;
        }
        if (n == name.size()) return false;
        const char c = Fold(name[n], caseSensitive);
        if (token == '?') {
            ++p;
        } else if (token == '[') {
            ++p;
            if (!MatchesSet(pattern, p, c, caseSensitive)) return false;
        } else {
            if (token == '\\' && p + 1 < pattern.size()) ++p;
            if (Fold(pattern[p], caseSensitive) != c) return false;
            ++p;
        }
        ++n;
    }
    return n == name.size();
}

}  // namespace

bool MatchesFileGlob(const std::string& pattern, const std::string& name, bool caseSensitive) {
    return Matches(pattern, 0, name, 0, caseSensitive);
}

}  // namespace quillpost
