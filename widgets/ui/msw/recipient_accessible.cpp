/*
 * Answers Active Accessibility for a recipient field and reports changes of its text.
 * RecipientAccessible creates the object that Windows asks and hands it to the window, which owns
 * it; the two stay linked until the destructor cuts the link. Value and state queries read the
 * live field, while Update compares the offered text with the copy it kept last and sends an event
 * only when they differ.
 */
#include "widgets/ui/recipient_accessible.h"

#include <wx/access.h>

#include "widgets/ui/recipient_edit.h"

namespace quillpost {
namespace {

// The field's Active Accessibility object, owned by its window. What it does
// not answer comes from the window's standard object.
class RecipientWindowAccessible : public wxAccessible {
public:
    RecipientWindowAccessible(RecipientEdit& edit, RecipientAccessible& owner) : wxAccessible(&edit), owner_(&owner) {}
    void Forget() { owner_ = nullptr; }
    void SetName(const wxString& name) { name_ = name; }

    wxAccStatus GetName(int childId, wxString* name) override {
        if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

    wxAccStatus GetRole(int childId, wxAccRole* role) override {
        if (childId != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *role = wxROLE_SYSTEM_TEXT;
        return wxACC_OK;
    }

    wxAccStatus GetValue(int childId, wxString* value) override {
        // Once the owner is forgotten, value and state fall back to the standard object, while
        // name and role still answer.
        if (childId != wxACC_SELF || !owner_) return wxACC_NOT_IMPLEMENTED;
        *value = wxString::FromUTF8(owner_->ShownText().text);
        return wxACC_OK;
    }

    wxAccStatus GetState(int childId, long* state) override {
        if (childId != wxACC_SELF || !owner_) return wxACC_NOT_IMPLEMENTED;
        const RecipientEdit& edit = owner_->Edit();
        *state = wxACC_STATE_SYSTEM_FOCUSABLE;
        if (edit.HasFocus()) *state |= wxACC_STATE_SYSTEM_FOCUSED;
        if (!edit.IsEditable()) *state |= wxACC_STATE_SYSTEM_READONLY;
        if (!edit.IsShownOnScreen()) *state |= wxACC_STATE_SYSTEM_INVISIBLE;
        if (!edit.IsEnabled()) *state |= wxACC_STATE_SYSTEM_UNAVAILABLE;
        return wxACC_OK;
    }

private:
    RecipientAccessible* owner_;
    wxString name_;
};

// The header keeps the pointer as void*, so this cast is right only while the constructor stores
// exactly this type.
RecipientWindowAccessible* WindowAccessible(void* accessible) {
    return static_cast<RecipientWindowAccessible*>(accessible);
}

}  // namespace

RecipientAccessible::RecipientAccessible(RecipientEdit& edit) : edit_(edit) {
    auto* accessible = new RecipientWindowAccessible(edit, *this);
    edit.SetAccessible(accessible);
    accessible_ = accessible;
    // Taken now so that the first Update compares with the initial text and stays silent if
    // nothing changed.
    shown_ = ShownText();
}

// The window deletes its accessible object after this, as it goes.
RecipientAccessible::~RecipientAccessible() {
    if (accessible_) WindowAccessible(accessible_)->Forget();
}

void RecipientAccessible::SetName(const std::string& name) {
    if (accessible_) WindowAccessible(accessible_)->SetName(wxString::FromUTF8(name));
}

void RecipientAccessible::Update() {
    if (!accessible_) return;
    Shown now = ShownText();
    // Over repetitive text the window can move and still hold equal bytes, so its start is
    // compared too.
    if (now.start != shown_.start || now.text != shown_.text) {
        shown_ = std::move(now);
        wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_VALUECHANGE, &edit_, wxOBJID_CLIENT, wxACC_SELF);
    }
}

}  // namespace quillpost
