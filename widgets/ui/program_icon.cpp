#include "widgets/ui/program_icon.h"

#include <wx/artprov.h>

#include <string>

#include "platform/path.h"
#include "platform/program_settings.h"

namespace quillpost {

wxBitmapBundle ProgramIconBundle(const wxSize& size) {
    if (const auto folder = ResourceFolder()) {
        const std::string path = *folder + "quillpost.svg";
        if (FileExists(path)) {
            wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(path), size);
            if (bundle.IsOk()) return bundle;
        }
    }
    return wxArtProvider::GetBitmapBundle("mail-send", wxART_OTHER, size);
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    const wxBitmapBundle bundle = ProgramIconBundle(wxSize(16, 16));
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace quillpost
