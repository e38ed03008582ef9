#include "delivery/server_extensions.h"

#include <string_view>

#include "platform/text.h"

namespace quillpost {
namespace {

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        std::size_t end = start;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

std::optional<std::uint64_t> ParseLimit(std::string_view digits) {
    // Nineteen nines are still below 2^64, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

ServerExtensions ParseEhloReply(const std::vector<std::string>& lines) {
    ServerExtensions found;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.size() < 4) continue;
        std::string keywordLine = LowerAscii(line.substr(4));
        // The old "AUTH=LOGIN PLAIN" form some servers still send beside the standard one.
        if (keywordLine.rfind("auth=", 0) == 0) keywordLine[4] = ' ';
        std::vector<std::string_view> words = Words(keywordLine);
        if (words.empty()) continue;
        const std::string_view keyword = words.front();
        if (keyword == "starttls") {
            found.startTls = true;
        } else if (keyword == "pipelining") {
            found.pipelining = true;
        } else if (keyword == "auth") {
            found.authListed = true;
            for (std::size_t w = 1; w < words.size(); ++w) {
                if (words[w] == "login") found.authLogin = true;
                if (words[w] == "plain") found.authPlain = true;
                if (words[w] == "xoauth2") found.authXOAuth2 = true;
                if (words[w] == "oauthbearer") found.authOAuthBearer = true;
            }
        } else if (keyword == "size" && words.size() > 1) {
            const std::optional<std::uint64_t> limit = ParseLimit(words[1]);
            if (limit && *limit > 0) found.sizeLimit = limit;
        }
    }
    return found;
}

}  // namespace quillpost
