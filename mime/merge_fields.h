#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// How a field's value is written into the text around it.
enum class FieldEscape {
    None,  // as it stands (a text part, a subject that the header writer encodes)
    Html,  // & < > " ' as character references, for text and attribute values alike
    // As Html, and every character beyond ASCII as a numeric reference, for a
    // page in an 8-bit charset (the values are UTF-8).
    HtmlAscii,
    Url,  // percent-encoded but for RFC 3986's unreserved characters
};

// A text holding merge fields: {{name}}, or {{name|default}} whose default
// stands in when the value is empty. Names are letters, digits, '_', '-' and
// '.', with blanks around them allowed, and match in any letter case; a "{{"
// that does not open such a field is text. Defaults are the author's own text
// and are written as they stand.
class MergeTemplate {
public:
    explicit MergeTemplate(std::string_view text);

    bool HasFields() const;
    // Each field name once, lower-cased, in order of first use.
    std::vector<std::string> FieldNames() const;

    // A value for a lower-cased field name, or nothing when there is none
    // (the default, else nothing, is written).
    using Lookup = std::function<std::optional<std::string_view>(std::string_view name)>;
    std::string Render(const Lookup& lookup, FieldEscape escape) const;
    // Appends the rendered text; for writers that fill one buffer.
    void RenderTo(std::string& out, const Lookup& lookup, FieldEscape escape) const;

private:
    struct Piece {
        std::string text;   // literal text, or the field's default
        std::string field;  // lower-cased name; empty for literal text
    };
    std::vector<Piece> pieces_;
};

// The names that the templates use and the list does not have (each once, in
// order): a send must not start while there are any.
std::vector<std::string> MissingMergeFields(const std::vector<std::string>& used,
                                            const std::vector<std::string>& columns);

// Appends the value as the escape says.
void AppendEscaped(std::string& out, std::string_view value, FieldEscape escape);

}  // namespace quillpost
