#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// The most characters the send log holds; what comes later is cut off.
inline constexpr std::size_t kSendLogLimit = 10'485'760;

// What the send log adds for one line: the text without the line breaks at
// its end, each line break inside it (CR LF, CR or LF) as "\n", then one "\n".
// So a text that begins with a line break shows an empty line before it.
std::string LogLineText(std::string_view text);

// A wait as the log names it: "2 min", "30 s" or "250 ms".
std::string WaitText(std::chrono::milliseconds wait);

}  // namespace quillpost
