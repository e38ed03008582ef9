#include "widgets/contrast.h"

#include <algorithm>
#include <cmath>

namespace quillpost {
namespace {

double Linear(std::uint8_t channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb colour) {
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

std::uint8_t Mix(std::uint8_t from, std::uint8_t to, double share) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
}

}  // namespace

double ContrastRatio(Rgb a, Rgb b) {
    const double first = Luminance(a);
    const double second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

Rgb ReadableOn(Rgb text, Rgb background, double minimum) {
    if (ContrastRatio(text, background) >= minimum) return text;
    // Towards the end of the scale that has more room against the background.
    const double onBlack = ContrastRatio(background, Rgb{0, 0, 0});
    const double onWhite = ContrastRatio(background, Rgb{255, 255, 255});
    const std::uint8_t end = onWhite >= onBlack ? 255 : 0;
    for (int step = 1; step <= 20; ++step) {
        const double share = step / 20.0;
        const Rgb mixed{Mix(text.red, end, share), Mix(text.green, end, share), Mix(text.blue, end, share)};
        if (ContrastRatio(mixed, background) >= minimum) return mixed;
    }
    return Rgb{end, end, end};
}

}  // namespace quillpost
