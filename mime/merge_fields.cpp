#include "mime/merge_fields.h"

#include <algorithm>

#include "platform/text.h"

namespace quillpost {
namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The field that "{{" at the start of text opens: its name, its default and
// the length it covers; nothing when the text is not a field.
struct FieldAt {
    std::string name;
    std::string fallback;
    std::size_t length = 0;
};

std::optional<FieldAt> ParseField(std::string_view text) {
    const std::size_t close = text.find("}}", 2);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inside = text.substr(2, close - 2);
    std::string_view fallback;
    bool hasFallback = false;
    if (const std::size_t bar = inside.find('|'); bar != std::string_view::npos) {
        fallback = inside.substr(bar + 1);
        inside = inside.substr(0, bar);
        hasFallback = true;
    }
    const std::string_view name = Trimmed(inside);
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) return std::nullopt;
    // A field never holds another field's opening.
    if (inside.find("{{") != std::string_view::npos || fallback.find("{{") != std::string_view::npos)
        return std::nullopt;
    FieldAt field;
    field.name = LowerAscii(name);
    if (hasFallback) field.fallback = std::string(fallback);
    field.length = close + 2;
    return field;
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

MergeTemplate::MergeTemplate(std::string_view text) {
    std::string literal;
    while (!text.empty()) {
        const std::size_t open = text.find("{{");
        if (open == std::string_view::npos) {
            literal.append(text);
            break;
        }
        literal.append(text.substr(0, open));
        text.remove_prefix(open);
        std::optional<FieldAt> field = ParseField(text);
        if (!field) {
            literal.push_back('{');
            text.remove_prefix(1);
            continue;
        }
        if (!literal.empty()) pieces_.push_back({std::move(literal), {}});
        literal.clear();
        pieces_.push_back({std::move(field->fallback), std::move(field->name)});
        text.remove_prefix(field->length);
    }
    if (!literal.empty()) pieces_.push_back({std::move(literal), {}});
}

bool MergeTemplate::HasFields() const {
    return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) { return !piece.field.empty(); });
}

std::vector<std::string> MergeTemplate::FieldNames() const {
    std::vector<std::string> names;
    for (const Piece& piece : pieces_)
        if (!piece.field.empty() && std::find(names.begin(), names.end(), piece.field) == names.end())
            names.push_back(piece.field);
    return names;
}

std::string MergeTemplate::Render(const Lookup& lookup, FieldEscape escape) const {
    std::string out;
    RenderTo(out, lookup, escape);
    return out;
}

void MergeTemplate::RenderTo(std::string& out, const Lookup& lookup, FieldEscape escape) const {
    for (const Piece& piece : pieces_) {
        if (piece.field.empty()) {
            out.append(piece.text);
            continue;
        }
        const std::optional<std::string_view> value = lookup(piece.field);
        if (value && !value->empty()) {
            AppendEscaped(out, *value, escape);
        } else {
            out.append(piece.text);
        }
    }
}

std::vector<std::string> MissingMergeFields(const std::vector<std::string>& used,
                                            const std::vector<std::string>& columns) {
    std::vector<std::string> missing;
    for (const std::string& name : used) {
        const std::string lowered = LowerAscii(name);
        if (std::find(columns.begin(), columns.end(), lowered) == columns.end() &&
            std::find(missing.begin(), missing.end(), lowered) == missing.end())
            missing.push_back(lowered);
    }
    return missing;
}

void AppendEscaped(std::string& out, std::string_view value, FieldEscape escape) {
    switch (escape) {
        case FieldEscape::None: out.append(value); return;
        case FieldEscape::HtmlAscii:
            for (std::size_t i = 0; i < value.size();) {
                const auto lead = static_cast<unsigned char>(value[i]);
                const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (lead < 0x80 || i + length > value.size()) {
                    AppendEscaped(out, value.substr(i, 1), FieldEscape::Html);
                    ++i;
                    continue;
                }
                char32_t code = lead & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | (static_cast<unsigned char>(value[i + k]) & 0x3F);
                out.append("&#").append(std::to_string(static_cast<unsigned long>(code))).push_back(';');
                i += length;
            }
            return;
        case FieldEscape::Html:
            for (const char c : value) {
                switch (c) {
                    case '&': out.append("&amp;"); break;
                    case '<': out.append("&lt;"); break;
                    case '>': out.append("&gt;"); break;
                    case '"': out.append("&quot;"); break;
                    case '\'': out.append("&#39;"); break;
                    default: out.push_back(c);
                }
            }
            return;
        case FieldEscape::Url:
            for (const char c : value) {
                const auto byte = static_cast<unsigned char>(c);
                if (IsNameChar(c) || c == '~') {
                    out.push_back(c);
                } else {
                    out.push_back('%');
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0x0F]);
                }
            }
            return;
    }
}

}  // namespace quillpost
