#include <cstdio>

#include "cli/commands.h"

namespace quillpost::cli {

int RunCompose(int, char**) {
    std::fprintf(stderr, "quillpost-cli: 'compose' is not built yet\n");
    return 2;
}

}  // namespace quillpost::cli
