#pragma once

#include <functional>

#include "tests/ui_support/wx_test.h"

namespace quillpost::test {

// Expects a modal dialog of type T and lets the test act on it; the function's
// result is what ShowModal() returns.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override { return act_(dialog); }

private:
    std::function<int(T*)> act_;
};

// Sends a command event from the control with this id, as a click does.
inline void ClickButton(wxWindow* top, int id) {
    wxWindow* button = top->FindWindow(id);
    if (!button) throw TestDialogFailure("no control " + std::to_string(id));
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

}  // namespace quillpost::test
