/*
 * Drives wx events by hand, so that a test can let windows appear and handlers run without a main
 * loop of its own.
 */
#include "tests/ui_support/wx_test.h"

#include <wx/evtloop.h>

#include <chrono>
#include <optional>
#include <thread>

namespace quillpost::test {

void PumpEvents() {
    // Outside a running loop Pending() never sees X events, so lend one.
    std::optional<wxEventLoop> loop;
    // Declared after the loop so that it is destroyed first, while the loop it deactivates still
    // exists.
    std::optional<wxEventLoopActivator> activator;
    if (!wxEventLoopBase::GetActive()) {
        loop.emplace();
        activator.emplace(&*loop);
    }
    // Handling one kind of event may queue the other, so rounds go on until both are empty, up to
    // 50.
    for (int round = 0; round < 50; ++round) {
        wxTheApp->ProcessPendingEvents();
        bool any = false;
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
            any = true;
        }
        if (!any && !wxTheApp->HasPendingEvents()) break;
    }
    wxTheApp->ProcessIdle();
}

void ShowAndSettle(wxWindow* window) {
    window->Show();
    window->Raise();
    for (int i = 0; i < 100 && !window->IsShownOnScreen(); ++i) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    window->Layout();
    window->Update();
    PumpEvents();
}

}  // namespace quillpost::test
