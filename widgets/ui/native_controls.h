#pragma once

#include <optional>
#include <string>

#include <wx/colour.h>

class wxBitmapBundle;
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
void SetMenuItemImage(wxMenu& menu, wxMenuItem& item, const wxBitmapBundle& image);

// The desktop theme's colours for links and visited links, asked anew each
// time (the theme may change while the program runs); nothing where the
// system has no such colours.
struct LinkColours {
    wxColour link;
    wxColour visited;
};
std::optional<LinkColours> DesktopLinkColours();

// A dialog that opens (a file chooser or message box from a button) takes
// away the tooltip shown at that moment, which would stay floating over it.
void HideTooltipsWhenDialogsOpen();

// Message boxes show the picture of their kind (warning, information,
// question, error) beside their text; GTK 3 draws none of its own.
void ShowMessageBoxIcons();

// Lets the windows ask wxArtProvider for pictures by their freedesktop icon
// names ("document-open"), which the desktop's icon theme knows on Linux and
// wxWidgets' own pictures stand in for on Windows.
void ProvideDesktopIconNames();

}  // namespace quillpost
