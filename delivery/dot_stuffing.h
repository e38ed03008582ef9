#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Turns message file bytes into SMTP DATA: every line end (CR LF, bare CR or
// bare LF) goes out as CR LF, and a line that begins with "." gets a second
// one. Fed chunk by chunk, so a line may span chunks.
class DotStuffingFilter {
public:
    // Appends the filtered form of chunk to out.
    void Feed(std::string_view chunk, std::string& out);
    // The end of the data: ends an unfinished last line, then ".\r\n".
    std::string Terminator();

private:
    bool lineStart_ = true;
    bool pendingCr_ = false;
};

}  // namespace quillpost
