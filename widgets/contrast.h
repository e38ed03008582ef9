#pragma once

#include <cstdint>

namespace quillpost {

// A colour as the screen shows it (sRGB, 8 bits a channel).
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

// The contrast of two colours as WCAG 2 measures it: from 1 (the same
// luminance) to 21 (black on white). Text wants 4.5 at least.
double ContrastRatio(Rgb a, Rgb b);

// Text colours readable on a background: the colour itself when it has the
// contrast, else mixed towards white (on a dark background) or black (on a
// light one) until it has, so that a theme's hue is kept where it can be.
constexpr double kReadableContrast = 4.5;
// What a passing highlight (a link under the pointer) keeps at least.
constexpr double kHoverContrast = 3.0;
Rgb ReadableOn(Rgb text, Rgb background, double minimum = kReadableContrast);

}  // namespace quillpost
