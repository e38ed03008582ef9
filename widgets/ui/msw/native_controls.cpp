#include "widgets/ui/native_controls.h"

#include <wx/access.h>
#include <wx/artprov.h>
#include <wx/icon.h>
#include <wx/menuitem.h>
#include <wx/window.h>

#include <map>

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

// wxWidgets' own pictures under the icon names the windows ask for.
class DesktopIconNames : public wxArtProvider {
protected:
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize& size) override {
        static const std::map<wxString, wxArtID> kStandIns = {
            {"document-open", wxART_FILE_OPEN},
            {"document-save", wxART_FILE_SAVE},
            {"edit-delete", wxART_DELETE},
            {"edit-clear-all", wxART_DELETE},
            {"edit-find", wxART_FIND},
            {"go-home", wxART_GO_HOME},
            {"help-about", wxART_INFORMATION},
            {"help-browser", wxART_HELP_BOOK},
            {"list-add", wxART_PLUS},
            {"list-remove", wxART_MINUS},
            {"mail-forward", wxART_GO_FORWARD},
            {"mail-message-new", wxART_NEW},
            {"mail-send", wxART_GO_FORWARD},
            {"preferences-system", wxART_HELP_SETTINGS},
            {"software-update-available", wxART_GO_DOWN},
            {"system-file-manager", wxART_FOLDER_OPEN},
            {"x-office-address-book", wxART_REPORT_VIEW},
        };
        // The program's own icon, from its file's resources, for its windows and its About box.
        if (id == "mail-send") {
            const wxIcon icon("aaaa", wxBITMAP_TYPE_ICO_RESOURCE, size.x, size.y);
            if (icon.IsOk()) return wxBitmap(icon);
        }
        const auto found = kStandIns.find(id);
        return found == kStandIns.end() ? wxNullBitmap : wxArtProvider::GetBitmap(found->second, client, size);
    }
};

}  // namespace

void ProvideDesktopIconNames() {
    static bool provided = false;
    if (provided) return;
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

// Windows names no colour for visited links: the classic pair stays.
std::optional<LinkColours> DesktopLinkColours() { return std::nullopt; }

// Windows takes a tooltip away itself when another window comes up.
void HideTooltipsWhenDialogsOpen() {}

// Windows' message boxes draw the icon of their kind.
void ShowMessageBoxIcons() {}

// Windows menus show every item's image.
void AlwaysShowImage(wxMenuItem&) {}

}  // namespace quillpost
