#pragma once

#include <string>
#include <vector>

#include "mime/progress_target.h"

namespace quillpost {

// Everything a writer needs for one message. Blind copies never reach the file.
struct MessageSpec {
    std::string outputPath;
    std::string sourcePath;
    std::vector<std::string> attachments;
    std::string subject;
    std::string from;
    std::string to;
    std::string cc;
    // To and Cc leave out the addresses a send skips as invalid, as it does with the option on.
    bool skipInvalidAddresses = false;
    // HTML only: a text/plain rendering of the page beside it, in multipart/alternative.
    bool textAlternative = false;
    ProgressTarget* progress = nullptr;
};

}  // namespace quillpost
