#include "mime/bulk_headers.h"

#include <algorithm>
#include <array>

#include "mime/message_writer.h"
#include "mime/recipient_parsing.h"
#include "platform/text.h"

namespace quillpost {
namespace {

// Headers the writers make themselves, or that describe the structure or the
// envelope: a header of the user's own may not repeat or contradict them.
constexpr std::array<std::string_view, 20> kProgramHeaders = {"from",
                                                              "to",
                                                              "cc",
                                                              "bcc",
                                                              "subject",
                                                              "date",
                                                              "message-id",
                                                              "mime-version",
                                                              "x-priority",
                                                              "x-mailer",
                                                              "list-unsubscribe",
                                                              "list-unsubscribe-post",
                                                              "list-id",
                                                              "reply-to",
                                                              "precedence",
                                                              "auto-submitted",
                                                              "sender",
                                                              "return-path",
                                                              "received",
                                                              "content-transfer-encoding"};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Characters that would end or break an entry of List-Unsubscribe's <...> list.
bool BreaksAngleEntry(std::string_view text) {
    return HasControlByte(text) || text.find_first_of(" <>\"") != std::string_view::npos;
}

bool IsHttps(std::string_view url) { return StartsWithIgnoringCase(url, "https://"); }

// RFC 5322's field name: printable ASCII but the colon.
bool IsFieldName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 33 && c <= 126 && c != ':'; });
}

// A List-Id label: dot-atom text with at least one dot.
bool IsListLabel(std::string_view label) {
    if (label.find('.') == std::string_view::npos || label.front() == '.' || label.back() == '.' ||
        label.find("..") != std::string_view::npos)
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
    });
}

// The List-Id's phrase and label: "Name <label>" or the bare label.
bool SplitListId(std::string_view text, std::string_view& phrase, std::string_view& label) {
    text = Trimmed(text);
    const std::size_t open = text.rfind('<');
    if (open == std::string_view::npos) {
        phrase = {};
        label = text;
    } else {
        if (text.back() != '>') return false;
        phrase = Trimmed(text.substr(0, open));
        label = text.substr(open + 1, text.size() - open - 2);
    }
    return IsListLabel(label) && !HasControlByte(phrase) && phrase.find_first_of("<>") == std::string_view::npos;
}

std::vector<std::string> TemplateNames(std::string_view text) { return MergeTemplate(text).FieldNames(); }

}  // namespace

Result<void> CheckBulkHeaders(const BulkHeaderOptions& options) {
    if (!options.unsubscribeUrl.empty()) {
        const std::string_view url = options.unsubscribeUrl;
        if (!IsHttps(url) && !StartsWithIgnoringCase(url, "http://"))
            return Failure<>{"The unsubscribe URL must begin with https:// (or http://)."};
        if (BreaksAngleEntry(url)) return Failure<>{"The unsubscribe URL may not hold blanks, quotes, < or >."};
    }
    if (!options.unsubscribeMailto.empty()) {
        std::string_view address = options.unsubscribeMailto;
        if (StartsWithIgnoringCase(address, "mailto:")) address.remove_prefix(7);
        const std::string_view mailbox = address.substr(0, address.find('?'));
        if (BreaksAngleEntry(address) || std::count(mailbox.begin(), mailbox.end(), '@') != 1 ||
            mailbox.front() == '@' || mailbox.back() == '@')
            return Failure<>{"The unsubscribe address must be one address such as unsubscribe@example.org."};
    }
    if (!options.listId.empty()) {
        std::string_view phrase, label;
        if (!SplitListId(options.listId, phrase, label))
            return Failure<>{"The list id must be a name such as news.example.org, or \"Name <news.example.org>\"."};
    }
    if (HasControlByte(options.replyTo)) return Failure<>{"The Reply-To address may not hold control characters."};
    for (const auto& [name, value] : options.extraHeaders) {
        if (!IsFieldName(name)) return Failure<>{"\"" + name + "\" is not a header name."};
        const std::string lowered = LowerAscii(name);
        if (lowered.starts_with("content-") ||
            std::find(kProgramHeaders.begin(), kProgramHeaders.end(), lowered) != kProgramHeaders.end())
            return Failure<>{"The header " + name + " is written by the program itself; it cannot be added."};
        if (HasControlByte(value))
            return Failure<>{"The header " + name + " may not hold line breaks or control characters."};
    }
    return {};
}

bool SplitHeaderText(std::string_view text, std::string& name, std::string& value) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    name = std::string(Trimmed(text.substr(0, colon)));
    value = std::string(Trimmed(text.substr(colon + 1)));
    return true;
}

std::vector<std::string> BulkHeaderFieldNames(const BulkHeaderOptions& options) {
    std::vector<std::string> names = TemplateNames(options.unsubscribeUrl);
    for (std::string& name : TemplateNames(options.unsubscribeMailto))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    return names;
}

std::string BulkHeaderLines(const BulkHeaderOptions& options, const MergeTemplate::Lookup& lookup) {
    std::string lines;
    std::vector<std::string> entries;
    const auto entry = [&](std::string_view scheme, std::string_view text) {
        std::string rendered(1, '<');
        rendered.append(scheme);
        MergeTemplate(text).RenderTo(rendered, lookup, FieldEscape::Url);
        rendered.push_back('>');
        entries.push_back(std::move(rendered));
    };
    if (!options.unsubscribeUrl.empty()) entry("", options.unsubscribeUrl);
    if (!options.unsubscribeMailto.empty()) {
        std::string_view address = options.unsubscribeMailto;
        if (StartsWithIgnoringCase(address, "mailto:")) address.remove_prefix(7);
        entry("mailto:", address);
    }
    if (!entries.empty()) {
        std::string value = entries[0];
        for (std::size_t i = 1; i < entries.size(); ++i) value.append(", ").append(entries[i]);
        lines += FormatHeaderLine("List-Unsubscribe", value);
        if (IsHttps(options.unsubscribeUrl)) lines += "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n";
    }
    if (!options.listId.empty()) {
        std::string_view phrase, label;
        SplitListId(options.listId, phrase, label);
        std::string value(phrase);
        if (!value.empty()) value.push_back(' ');
        value.append("<").append(label).append(">");
        lines += FormatTextHeaderLine("List-Id", value);
    }
    if (!options.replyTo.empty()) lines += FormatAddressHeaderLine("Reply-To", options.replyTo);
    if (options.precedenceBulk) lines += "Precedence: bulk\r\n";
    if (options.autoSubmitted) lines += "Auto-Submitted: auto-generated\r\n";
    for (const auto& [name, value] : options.extraHeaders) lines += FormatTextHeaderLine(name, value);
    return lines;
}

}  // namespace quillpost
