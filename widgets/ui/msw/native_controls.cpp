#include "widgets/ui/native_controls.h"

#include <wx/access.h>
#include <wx/menuitem.h>
#include <wx/window.h>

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

}  // namespace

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

// Windows menus show every item's image.
void AlwaysShowImage(wxMenuItem&) {}

}  // namespace quillpost
