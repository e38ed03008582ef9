#include "app/ui/window_resources.h"

#include <wx/dir.h>
#include <wx/filesys.h>
#include <wx/fontenum.h>
#include <wx/fs_mem.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <iterator>
#include <string>

#include "delivery/ui/send_log_window.h"
#include "platform/program_settings.h"
#include "widgets/ui/link_label.h"
#include "widgets/ui/native_controls.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost {
namespace {

constexpr std::string_view kGuiFont = "<sysfont>wxSYS_DEFAULT_GUI_FONT</sysfont>";

// Gives every template font that is the default GUI font the Tahoma face.
std::string PreferTahoma(std::string text) {
    const std::string withFace = std::string(kGuiFont) + "<face>Tahoma</face>";
    // The replacement itself starts with the searched text, so the search resumes behind it or
    // would never end: a match at 100 grows from 41 to 60 characters and the next search starts at
    // 160.
    for (size_t at = text.find(kGuiFont); at != std::string::npos; at = text.find(kGuiFont, at + withFace.size())) {
        text.replace(at, kGuiFont.size(), withFace);
    }
    return text;
}

}  // namespace

bool LoadWindowResources() {
    static bool loaded = false;
    if (loaded) return true;
    const auto folder = ResourceFolder();
    if (!folder) return false;
    ProvideDesktopIconNames();
    ShowMessageBoxIcons();
    HideTooltipsWhenDialogsOpen();
    SendLogWindow::SetControlNamer(&SetAccessibleName);
    wxXmlResource::Get()->InitAllHandlers();
    AddRecipientEditXmlHandler();
    AddLinkLabelXmlHandler();
    const bool tahoma = wxFontEnumerator::IsValidFacename("Tahoma");
    if (tahoma && !wxFileSystem::HasHandlerForPath("memory:")) wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(*folder), &files, "*.xrc", wxDIR_FILES);
    for (const wxString& file : files) {
        if (!tahoma) {
            loaded = wxXmlResource::Get()->Load(file) || loaded;
            continue;
        }
        std::ifstream in(file.utf8_string(), std::ios::binary);
        const std::string text = PreferTahoma(std::string(std::istreambuf_iterator<char>(in), {}));
        const wxString name = "quillpost-" + wxFileName(file).GetFullName();
        wxMemoryFSHandler::AddFile(name, text.data(), text.size());
        loaded = wxXmlResource::Get()->Load("memory:" + name) || loaded;
    }
    return loaded;
}

}  // namespace quillpost
