#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/secret_memory.h"

namespace quillpost {
namespace {

// The soft and hard core size limits as the kernel shows them.
std::string CoreLimits() {
    std::ifstream limits("/proc/self/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max core file size", 0) == 0) return line.substr(26, 42);
    return "none";
}

// In a child of its own: the change lasts until the process ends.
TEST(CrashDumps, AProcessHoldingASecretLeavesNone) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CORE, &unlimited) != 0 || ::prctl(PR_GET_DUMPABLE) != 1) ::_exit(2);
        if (CoreLimits().find("unlimited") == std::string::npos) ::_exit(3);
        if (!KeepSecretsOutOfCrashDumps() || !KeepSecretsOutOfCrashDumps()) ::_exit(4);
        if (::prctl(PR_GET_DUMPABLE) != 0) ::_exit(5);
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) ::_exit(6);
        if (CoreLimits().find("unlimited") != std::string::npos) ::_exit(7);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
}

}  // namespace
}  // namespace quillpost
