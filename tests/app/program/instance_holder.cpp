// Holds the program's single-instance marker in the folder given until it is
// killed, as a running quillpost does, but never answers a later start: as an
// instance that is stuck, or still starting up.
#include <unistd.h>

#include <cstdio>

#include "app/ui/program_session.h"
#include "platform/single_instance.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    quillpost::SingleInstance marker(quillpost::kInstanceName, argv[1]);
    if (marker.role() != quillpost::SingleInstance::Role::First) return 2;
    std::puts("ready");
    std::fflush(stdout);
    for (;;) pause();
}
