#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// The HTML character reference that starts at text[i] (an "&"), its UTF-8
// bytes appended to out; returns its length, or 0 when none starts there.
// Known: &amp; &quot; &lt; &gt; in any letter case, &apos;, the Latin-1 names
// (&eacute; ...) and numeric references (&#233; &#xE9;, the ";" optional,
// 0x80 to 0x9F read as windows-1252, invalid numbers as U+FFFD).
std::size_t DecodeCharacterReference(std::string_view text, std::size_t i, std::string& out);

}  // namespace quillpost
