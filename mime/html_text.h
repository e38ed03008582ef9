#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// A plain-text rendering of an HTML page, as mail programs put beside it:
// paragraphs and headings as blocks with an empty line between them, line
// breaks, list items as "* " or "1. ", links as "text <url>", pictures by
// their alt text, script, style and head left out, character references
// decoded, lines wrapped at 76 columns; UTF-8 with CR LF line ends.
// The page's bytes are taken in its charset (read as windows-1252 when the
// system cannot convert it).
std::string HtmlToText(std::string_view page, std::string_view charset);

}  // namespace quillpost
