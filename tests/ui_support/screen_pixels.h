#pragma once

#include <wx/image.h>
#include <wx/window.h>

namespace quillpost::test {

// A window's client area as the X server shows it, once it is drawn again.
wxImage OnScreen(wxWindow* window);

// The contrast of what is drawn in a part of a picture: its most frequent
// colour is taken as the background, the pixel that differs most from it as
// the ink (a glyph's stem reaches the text's full colour).
double InkContrast(const wxImage& image, const wxRect& within);

}  // namespace quillpost::test
