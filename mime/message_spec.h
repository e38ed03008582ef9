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
    ProgressTarget* progress = nullptr;
};

}  // namespace quillpost
