#include "tests/ui_support/screen_pixels.h"

#include <gtk/gtk.h>

#include <map>
#include <tuple>

#include "tests/ui_support/wx_test.h"
#include "widgets/contrast.h"

namespace quillpost::test {

wxImage OnScreen(wxWindow* window) {
    window->Refresh();
    window->Update();
    PumpEvents();
    gdk_display_sync(gdk_display_get_default());
    const wxPoint at = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, size.x, size.y);
    wxImage image(size);
    if (!pixels) return image;
    const int stride = gdk_pixbuf_get_rowstride(pixels);
    const int channels = gdk_pixbuf_get_n_channels(pixels);
    const guchar* bytes = gdk_pixbuf_get_pixels(pixels);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const guchar* pixel = bytes + y * stride + x * channels;
            image.SetRGB(x, y, pixel[0], pixel[1], pixel[2]);
        }
    }
    g_object_unref(pixels);
    return image;
}

double InkContrast(const wxImage& image, const wxRect& within) {
    const wxRect area = within.Intersect(wxRect(image.GetSize()));
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = area.y; y <= area.GetBottom(); ++y) {
        for (int x = area.x; x <= area.GetRight(); ++x) {
            ++counts[{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}];
        }
    }
    if (counts.empty()) return 1;
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > most->second) most = it;
    }
    const auto [r, g, b] = most->first;
    const Rgb background{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    double best = 1;
    for (const auto& [colour, count] : counts) {
        const auto [cr, cg, cb] = colour;
        const Rgb ink{static_cast<std::uint8_t>(cr), static_cast<std::uint8_t>(cg), static_cast<std::uint8_t>(cb)};
        best = std::max(best, ContrastRatio(ink, background));
    }
    return best;
}

}  // namespace quillpost::test
