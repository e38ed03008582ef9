#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// The most characters the send log holds; what comes later is cut off.
inline constexpr std::size_t kSendLogLimit = 10'485'760;

// Appends what the send log shows for one line: the text without the line
// breaks at its end, each line break inside it (CR LF, CR or LF) as "\n",
// then one "\n"; so a text that begins with a line break shows an empty line
// before it. Always valid UTF-8: a text that is not UTF-8 (a server may
// answer in its own encoding) is taken as Latin-1.
void AppendLogLineText(std::string& shown, std::string_view text);

// The characters (code points) in valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// How many bytes of valid UTF-8 text its first `characters` characters take.
std::size_t Utf8PrefixSize(std::string_view text, std::size_t characters);

// A wait as the log names it: "2 min", "30 s" or "250 ms".
std::string WaitText(std::chrono::milliseconds wait);

}  // namespace quillpost
