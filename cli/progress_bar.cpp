/*
 * Draws a writer's progress as a bar that overwrites itself on one terminal line. The setters and
 * StepIt only update the position or range and call Draw, which limits the value to the range and
 * redraws when the whole percentage has changed.
 */
#include "cli/progress_bar.h"

#include <string>

namespace quillpost::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalProgressBar::~TerminalProgressBar() {
    if (drawnPercent_ >= 0) {
        std::fputc('\n', terminal_);
        std::fflush(terminal_);
    }
}

void TerminalProgressBar::SetRange(unsigned maximum) {
    maximum_ = maximum;
    Draw();
}

void TerminalProgressBar::SetPosition(int position) {
    position_ = position;
    Draw();
}

void TerminalProgressBar::StepIt() {
    position_ += step_;
    Draw();
}

void TerminalProgressBar::Draw() {
    long long clamped = position_ < 0 ? 0 : position_;
    if (maximum_ > 0 && clamped > maximum_) clamped = maximum_;
    const int percent = maximum_ == 0 ? 100 : static_cast<int>(clamped * 100 / maximum_);
    if (percent == drawnPercent_) return;
    drawnPercent_ = percent;
    // Integer division rounds down: position 75 of 200 is 37 percent, which fills 14 of the 40
    // cells.
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.');
    std::fprintf(terminal_, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(terminal_);
}

}  // namespace quillpost::cli
