#pragma once

// Include this instead of <wx/testing.h>: an unexpected or missing modal
// dialog then throws, so the test fails instead of hanging or passing.
#include <wx/wx.h>
#include <wx/modalhook.h>

#include <stdexcept>

namespace quillpost::test {

class TestDialogFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillpost::test

#define WX_TEST_DIALOG_HOOK_CLASS QuillpostTestingModalHook
#include <wx/testing.h>

class QuillpostTestingModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& message) override {
        throw quillpost::test::TestDialogFailure(message.utf8_string());
    }
};

namespace quillpost::test {

// Runs queued events and idle handlers until nothing is pending.
void PumpEvents();

// Shows the window and waits until it is mapped and laid out.
void ShowAndSettle(wxWindow* window);

}  // namespace quillpost::test
