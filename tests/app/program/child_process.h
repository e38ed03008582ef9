#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillpost::test {

// This process's environment with some variables set (a value) or taken out (nullopt).
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes);

// A program the test starts. It is ended (SIGTERM, then waited for) with this
// object, and by the system should the test process die first.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 bool readOutput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The next line it writes to its standard output (readOutput only); empty at its end.
    std::string ReadLine();
    // Its exit status once it has ended by itself, calling `meanwhile` between
    // looks; -1 when it is still running after `limit` or died of a signal.
    int WaitForExit(std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {});
    void Stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool ended_ = false;
};

}  // namespace quillpost::test
