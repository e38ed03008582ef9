#include "mime/html_text.h"

#include <algorithm>
#include <cerrno>

#include <vector>

#include "mime/html_entities.h"
#include "mime/utf8.h"
#include "platform/charset.h"
#include "platform/text.h"

namespace quillpost {
namespace {

constexpr std::size_t kWrapColumn = 76;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
    const std::string name = LowerAscii(charset);
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || !HasNonAscii(bytes)) return std::string(bytes);
    return ConvertToUtf8Replacing(bytes, name);
}

// Text and breaks as they arrive; blanks collapse and breaks merge.
class TextBuilder {
public:
    void Text(std::string_view text) {
        for (const char c : text) {
            if (IsSpace(c)) {
                // A blank is only noted here and written when a visible character follows, so "a
                // \n b" becomes "a b". At the start of the text or of a line it is dropped.
                space_ = !out_.empty() && out_.back() != '\n';
                continue;
            }
            Flush();
            out_ += c;
        }
    }
    // 1: a new line; 2: an empty line.
    void Break(int lines) {
        // A blank just before a break would trail at the end of the line, so it is forgotten.
        space_ = false;
        if (out_.empty()) return;
        // Breaks merge to the larger one instead of adding up: a 1 followed by a 2 gives one empty
        // line, not three line ends.
        pending_ = std::max(pending_, lines);
    }
    // Text that starts a line, such as a list marker.
    void Marker(std::string_view marker) {
        // The marker is appended as it is, without collapsing, so the blank that ends "* " stays.
        Flush();
        out_ += marker;
    }
    // A break or blank still pending is not written, so the text does not end in empty lines. The
    // text is moved out, which makes this the last call on a builder.
    std::string Finish() { return std::move(out_); }

private:
    void Flush() {
        // A pending break wins over a pending blank, as a line should not begin with a blank.
        if (pending_ > 0) {
            out_ += pending_ == 2 ? "\n\n" : "\n";
            pending_ = 0;
            space_ = false;
        } else if (space_) {
            out_ += ' ';
            space_ = false;
        }
    }
    std::string out_;
    int pending_ = 0;
    bool space_ = false;
};

std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    // Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "é" is two bytes
    // but one column.
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

// Takes each line of the text on its own and cuts it until the rest fits. Lines are joined with CR
// LF and a last one is added, so "a\n\nb" becomes "a\r\n\r\nb\r\n"; empty text stays empty.
std::string Wrapped(std::string_view text) {
    std::string wrapped;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (Columns(line) > kWrapColumn) {
            // The last blank that keeps the line within the column; else the first one after it.
            std::size_t cut = std::string_view::npos;
            for (std::size_t i = 0, columns = 0; i < line.size(); ++i) {
                // At this point columns counts the characters before the blank. A blank right
                // after 76 columns therefore still qualifies: it is dropped at the cut and leaves
                // a line of exactly 76.
                if (line[i] == ' ' && columns <= kWrapColumn) cut = i;
                if (line[i] == ' ' && columns > kWrapColumn && cut == std::string_view::npos) cut = i;
                columns += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
                if (columns > kWrapColumn && cut != std::string_view::npos) break;
            }
            // Without a usable blank the line stays long rather than being cut inside a word,
            // which keeps a long URL whole.
            if (cut == std::string_view::npos || cut == 0) break;
            wrapped.append(line.substr(0, cut)).append("\r\n");
            // The blank at the cut goes too, replaced by the line end; this also makes the rest
            // shorter on each round, so the loop ends.
            line.remove_prefix(cut + 1);
        }
        wrapped.append(line);
        if (end < text.size()) wrapped += "\r\n";
        start = end + 1;
    }
    if (!wrapped.empty()) wrapped += "\r\n";
    return wrapped;
}

std::string Decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            // A result of 0 means that no reference starts here; the "&" then falls through and is
            // copied as plain text, as in "a & b".
            if (const std::size_t taken = DecodeCharacterReference(text, i, decoded)) {
                i += taken;
                continue;
            }
        }
        decoded += text[i++];
    }
    return decoded;
}

// The value of an attribute in a tag's text (after its name), entities decoded.
std::string Attribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string_view attribute = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        // A name without "=" has no value, like "ismap" in "ismap alt=x"; the scan goes on with
        // the next name.
        if (i >= tag.size() || tag[i] != '=') {
            if (i == nameStart) ++i;
            continue;
        }
        ++i;
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        std::string_view value;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            const std::size_t close = tag.find(tag[i], i + 1);
            if (close == std::string_view::npos) return {};
            value = tag.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // An unquoted value runs to the next blank, so the slashes in href=a/b belong to it.
            const std::size_t valueStart = i;
            while (i < tag.size() && !IsSpace(tag[i])) ++i;
            value = tag.substr(valueStart, i - valueStart);
        }
        if (EqualsIgnoringCase(attribute, name)) return Decoded(value);
    }
    return {};
}

// One open ul or ol; next is the number its next item gets, so an outer list goes on counting
// after an inner one closes.
struct List {
    bool ordered = false;
    int next = 1;
};

}  // namespace

std::string HtmlToText(std::string_view page, std::string_view charset) {
    const std::string html = ToUtf8(page, charset);
    const std::string_view text = html;
    TextBuilder out;
    std::vector<List> lists;
    std::string linkTarget;
    std::string linkText;
    bool inLink = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('<', i);
        const std::string_view run = text.substr(i, (open == std::string_view::npos ? text.size() : open) - i);
        const std::string decodedRun = Decoded(run);
        out.Text(decodedRun);
        if (inLink) linkText += decodedRun;
        if (open == std::string_view::npos) break;
        if (text.substr(open, 4) == "<!--") {
            const std::size_t close = text.find("-->", open + 4);
            i = close == std::string_view::npos ? text.size() : close + 3;
            continue;
        }
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) break;
        std::string_view tag = text.substr(open + 1, close - open - 1);
        i = close + 1;
        const bool closing = !tag.empty() && tag.front() == '/';
        if (closing) tag.remove_prefix(1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !IsSpace(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
        const std::string name = LowerAscii(tag.substr(0, nameEnd));
        const std::string_view attributes = tag.substr(nameEnd);

        if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
            const std::string end = "</" + name;
            std::size_t at = i;
            while (at < text.size() && !StartsWithIgnoringCase(text.substr(at), end)) {
                at = text.find('<', at + 1);
                if (at == std::string_view::npos) at = text.size();
            }
            const std::size_t after = text.find('>', at);
            i = after == std::string_view::npos ? text.size() : after + 1;
            continue;
        }
        if (name == "br") {
            out.Break(1);
        } else if (name == "p" || name == "h1" || name == "h2" || name == "h3" || name == "h4" || name == "h5" ||
                   name == "h6" || name == "table" || name == "blockquote" || name == "hr" || name == "pre") {
            out.Break(2);
        } else if (name == "ul" || name == "ol") {
            // A list of its own stands apart; a list inside an item starts on the next line.
            if (closing) {
                if (!lists.empty()) lists.pop_back();
                out.Break(lists.empty() ? 2 : 1);
            } else {
                lists.push_back({name == "ol", 1});
                out.Break(lists.size() == 1 ? 2 : 1);
            }
        } else if (name == "li" && !closing) {
            out.Break(1);
            if (!lists.empty() && lists.back().ordered) out.Marker(std::to_string(lists.back().next++) + ". ");
            else out.Marker("* ");
        } else if (name == "div" || name == "tr" || name == "li" || name == "dt" || name == "dd" || name == "section" ||
                   name == "article" || name == "header" || name == "footer" || name == "center") {
            out.Break(1);
        } else if (name == "td" || name == "th") {
            out.Text(" ");
        } else if (name == "img" && !closing) {
            const std::string alt = Attribute(attributes, "alt");
            if (!alt.empty()) {
                out.Text(" ");
                out.Text(alt);
                out.Text(" ");
                if (inLink) linkText += alt;
            }
        } else if (name == "a") {
            if (!closing) {
                linkTarget = Attribute(attributes, "href");
                linkText.clear();
                inLink = true;
            } else if (inLink) {
                inLink = false;
                std::string shown = linkText;
                while (!shown.empty() && IsSpace(shown.back())) shown.pop_back();
                const bool worthShowing = !linkTarget.empty() && linkTarget.front() != '#' &&
                                          !StartsWithIgnoringCase(linkTarget, "javascript:") &&
                                          !StartsWithIgnoringCase(linkTarget, "cid:");
                std::string_view target = linkTarget;
                if (StartsWithIgnoringCase(target, "mailto:")) target.remove_prefix(7);
                if (worthShowing && shown.find(target) == std::string::npos) {
                    out.Text(" ");
                    out.Marker("<" + std::string(target) + ">");
                }
            }
        }
    }
    return Wrapped(out.Finish());
}

}  // namespace quillpost
