#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

namespace quillpost {

// The program's own picture, drawn from its SVG among the resources, so that
// it is sharp at every display scale; the desktop's "mail-send" where the
// file is missing.
wxBitmapBundle ProgramIconBundle(const wxSize& size);

// The same for a window's title bar and the task switcher, in the sizes they ask for.
wxIconBundle ProgramIcons();

}  // namespace quillpost
