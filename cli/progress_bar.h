#pragma once

#include <cstdio>

#include "mime/progress_target.h"

namespace quillpost::cli {

// The writers' progress as a one-line bar on a terminal.
class TerminalProgressBar final : public ProgressTarget {
public:
    explicit TerminalProgressBar(std::FILE* terminal) : terminal_(terminal) {}
    ~TerminalProgressBar() override;  // ends the bar's line if one was drawn

    void SetRange(unsigned maximum) override;
    void SetStep(int step) override { step_ = step; }
    void SetPosition(int position) override;
    void StepIt() override;
    bool PausesBeforeStep() const override { return false; }  // drawn at once

private:
    void Draw();
    std::FILE* terminal_;
    unsigned maximum_ = 100;
    long long position_ = 0;
    int step_ = 10;
    int drawnPercent_ = -1;
};

}  // namespace quillpost::cli
