#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxTopLevelWindow;

namespace quillpost::test {

// What the X server says about the program's windows, asked directly.
bool IsStackedAbove(wxTopLevelWindow* upper, wxTopLevelWindow* lower);
bool HasInputFocus(wxTopLevelWindow* window);
std::uint32_t ServerTime(wxTopLevelWindow* window);

// The launch feedback messages (_NET_STARTUP_INFO) sent to the root window
// while it lives, heard on a display connection of its own.
class StartupInfoListener {
public:
    StartupInfoListener();
    ~StartupInfoListener();
    StartupInfoListener(const StartupInfoListener&) = delete;
    StartupInfoListener& operator=(const StartupInfoListener&) = delete;

    // Every whole message heard so far ("remove: ID=...").
    std::vector<std::string> Messages();

    struct Connection;

private:
    std::unique_ptr<Connection> connection_;
    std::vector<std::string> messages_;
    std::string partial_;
};

}  // namespace quillpost::test
