#include <cstdio>

#include "cli/commands.h"

namespace quillpost::cli {

int RunSend(int, char**) {
    std::fprintf(stderr, "quillpost-cli: 'send' is not built yet\n");
    return 2;
}

}  // namespace quillpost::cli
