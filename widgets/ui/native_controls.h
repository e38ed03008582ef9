#pragma once

#include <string>

class wxBitmap;
class wxMenu;
class wxMenuItem;
class wxWindow;

namespace quillpost {

// What the windows ask of the toolkit below wxWidgets: GTK on Linux, the
// Windows controls on Windows.

// The name a screen reader says for the control.
void SetAccessibleName(wxWindow& control, const std::string& name);

// Tells assistive technology that the label names the field (Windows finds
// that out itself from the order of the controls).
void RelateLabelToField(wxWindow& label, wxWindow& field);

// Gives an item of the menu its image, shown whatever the desktop's theme says
// of menu images.
void SetMenuItemImage(wxMenu& menu, wxMenuItem& item, const wxBitmap& image);

// Lets the windows ask wxArtProvider for pictures by their freedesktop icon
// names ("document-open"), which the desktop's icon theme knows on Linux and
// wxWidgets' own pictures stand in for on Windows.
void ProvideDesktopIconNames();

}  // namespace quillpost
