// Holds the program's single-instance marker in $HOME until it is killed, as a
// running quillpost does, without opening a window on the shared test display.
#include <unistd.h>

#include <wx/init.h>
#include <wx/snglinst.h>

#include <cstdio>

#include "app/ui/program_session.h"

int main() {
    wxInitializer initializer;
    if (!initializer.IsOk()) return 1;
    wxSingleInstanceChecker marker;
    if (!marker.Create(quillpost::kInstanceName) || marker.IsAnotherRunning()) return 2;
    std::puts("ready");
    std::fflush(stdout);
    for (;;) pause();
}
