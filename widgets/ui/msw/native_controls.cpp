#include "widgets/ui/native_controls.h"

#include <wx/access.h>
#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <optional>
#include <string>

#include "platform/program_settings.h"

namespace quillpost {
namespace {

// A control's own accessible object with only its name changed: everything
// else comes from the control's standard one.
class NamedAccessible : public wxAccessible {
public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxAccessible(window), name_(name) {}
    void SetName(const wxString& name) { name_ = name; }

    wxAccStatus GetName(int childId, wxString* name) override {
        if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

private:
    wxString name_;
};

// The desktop's pictures under the icon names the windows ask for: the build
// puts the Linux desktop's (Adwaita's) beside the program, in icons/NAME.png.
class DesktopIconNames : public wxArtProvider {
protected:
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient&, const wxSize& size) override {
        // The program's own icon, from its file's resources, for its windows and its About box.
        if (id == "mail-send") {
            const wxIcon icon("aaaa", wxBITMAP_TYPE_ICO_RESOURCE, size.x, size.y);
            if (icon.IsOk()) return wxBitmap(icon);
        }
        const std::optional<std::string> folder = ResourceFolder();
        if (!folder) return wxNullBitmap;
        const wxString path = wxString::FromUTF8(*folder + "icons/") + id + ".png";
        if (!wxFileExists(path)) return wxNullBitmap;
        wxImage image(path, wxBITMAP_TYPE_PNG);
        if (!image.IsOk()) return wxNullBitmap;
        if (size.IsFullySpecified() && image.GetSize() != size) {
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
        }
        return wxBitmap(image);
    }
};

}  // namespace

void ProvideDesktopIconNames() {
    static bool provided = false;
    if (provided) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxArtProvider::Push(new DesktopIconNames);
    provided = true;
}

void SetAccessibleName(wxWindow& control, const std::string& name) {
    const wxString text = wxString::FromUTF8(name);
    if (auto* named = dynamic_cast<NamedAccessible*>(control.GetAccessible())) {
        named->SetName(text);
    } else if (!control.GetAccessible()) {
        control.SetAccessible(new NamedAccessible(&control, text));
    }
}

// Windows names a field by the label just before it in the tab order.
void RelateLabelToField(wxWindow&, wxWindow&) {}

// An item in a Windows menu takes a new image in place. The picture goes over
// the menu's own colour, with a margin before the label: Wine draws a menu
// picture's transparent pixels black, and its label right against the picture.
void SetMenuItemImage(wxMenu&, wxMenuItem& item, const wxBitmapBundle& image) {
    if (!image.IsOk()) return;
    constexpr int kMargin = 4;
    const wxImage picture = image.GetBitmap(image.GetDefaultSize()).ConvertToImage();
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    wxImage flat(picture.GetWidth() + kMargin, picture.GetHeight());
    flat.SetRGB(wxRect(flat.GetSize()), back.Red(), back.Green(), back.Blue());
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const int alpha = picture.HasAlpha() ? picture.GetAlpha(x, y) : (picture.IsTransparent(x, y) ? 0 : 255);
            const auto mix = [alpha](int over, int under) {
                return static_cast<unsigned char>((over * alpha + under * (255 - alpha)) / 255);
            };
            flat.SetRGB(x, y, mix(picture.GetRed(x, y), back.Red()), mix(picture.GetGreen(x, y), back.Green()),
                        mix(picture.GetBlue(x, y), back.Blue()));
        }
    }
    item.SetBitmap(wxBitmap(flat));
}

// Windows names no colour for visited links: the classic pair stays.
std::optional<LinkColours> DesktopLinkColours() { return std::nullopt; }

// Windows takes a tooltip away itself when another window comes up.
void HideTooltipsWhenDialogsOpen() {}

// Windows' message boxes draw the icon of their kind.
void ShowMessageBoxIcons() {}

}  // namespace quillpost
