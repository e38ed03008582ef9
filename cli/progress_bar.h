#pragma once

#include <cstdio>
#include <string>

#include "delivery/send_report.h"
#include "mime/progress_target.h"

namespace quillpost::cli {

// A one-line bar on a terminal: the writers' progress, then the send's
// (recipients delivered of all, with the batch or the pause beside it).
class TerminalProgressBar final : public ProgressTarget {
public:
    explicit TerminalProgressBar(std::FILE* terminal) : terminal_(terminal) {}
    ~TerminalProgressBar() override;  // ends the bar's line if one was drawn

    void SetRange(unsigned maximum) override;
    void SetStep(int step) override { step_ = step; }
    void SetPosition(int position) override;
    void StepIt() override;
    bool PausesBeforeStep() const override { return false; }  // drawn at once

    // Where a send stands; may be called from the session's thread.
    void Show(const SendProgress& progress);

private:
    void Draw();
    std::FILE* terminal_;
    unsigned long long maximum_ = 100;
    long long position_ = 0;
    int step_ = 10;
    std::string label_;
    int drawnPercent_ = -1;
    std::string drawnLabel_;
};

}  // namespace quillpost::cli
