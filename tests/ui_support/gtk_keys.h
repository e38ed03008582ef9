#pragma once

#include <gtk/gtk.h>
#include <wx/window.h>

#include <initializer_list>

#include "tests/ui_support/wx_test.h"

namespace quillpost::test {

// Hands key presses and releases to GTK as the window system would, addressed
// to the control's window: the test does not depend on where the pointer or
// the X focus is, so window tests can run side by side on one display.
void SimulateKeys(wxWindow* control, std::initializer_list<guint> keyvals,
                  GdkModifierType modifiers = GdkModifierType(0));

// Pumps events until the condition holds or a second has passed.
template <typename Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        PumpEvents();
        if (condition()) return true;
        wxMilliSleep(5);
    }
    return condition();
}

}  // namespace quillpost::test
