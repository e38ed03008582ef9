#pragma once

#include <cstddef>
#include <string_view>

namespace quillpost {

// The text without spaces, tabs, CRs and LFs at either end.
std::string_view TrimBlanks(std::string_view text);

// Length of the well-formed UTF-8 sequence at pos (1 to 4), or 0 when the
// bytes there are ill-formed: strict UTF-8, no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// The offset of the first ill-formed byte, or the text's size when it is all
// valid UTF-8.
std::size_t ValidUtf8Prefix(std::string_view text);

}  // namespace quillpost
