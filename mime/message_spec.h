#pragma once

#include <string>
#include <vector>

namespace quillpost {

// A progress bar driven by the writers: range 0..max, step, position, step it.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual void SetRange(unsigned maximum) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void StepIt() = 0;
};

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
