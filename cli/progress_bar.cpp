#include "cli/progress_bar.h"

#include "delivery/send_outcome.h"

namespace quillpost::cli {
namespace {

constexpr int kBarWidth = 40;
// With a label beside it the bar is shorter, so that the line fits 80 columns.
constexpr int kLabelledBarWidth = 20;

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

void TerminalProgressBar::Show(const SendProgress& progress) {
    maximum_ = progress.total;
    position_ = static_cast<long long>(ProgressPosition(progress));
    label_ = ProgressText(progress);
    Draw();
}

void TerminalProgressBar::Draw() {
    long long clamped = position_ < 0 ? 0 : position_;
    if (maximum_ > 0 && static_cast<unsigned long long>(clamped) > maximum_) clamped = static_cast<long long>(maximum_);
    const int percent =
        maximum_ == 0 ? 100 : static_cast<int>(static_cast<unsigned long long>(clamped) * 100 / maximum_);
    if (percent == drawnPercent_ && label_ == drawnLabel_) return;
    drawnPercent_ = percent;
    drawnLabel_ = label_;
    const int width = label_.empty() ? kBarWidth : kLabelledBarWidth;
    const int filled = percent * width / 100;
    const std::string bar =
        std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.');
    // "\x1b[K" clears what a longer label left on the line.
    std::fprintf(terminal_, "\r[%s] %3d%%%s%s\x1b[K", bar.c_str(), percent, label_.empty() ? "" : " ", label_.c_str());
    std::fflush(terminal_);
}

}  // namespace quillpost::cli
