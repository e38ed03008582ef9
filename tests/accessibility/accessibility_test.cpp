// The composer through AT-SPI, as a screen reader reads it: read_composer.py
// runs beside the window, which keeps answering it, and asks for a key press.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/create_email/create_email_fixture.h"
#include "tests/ui_support/gtk_keys.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::test {
namespace {

using ComposerForScreenReaders = CreateEmailTest;

TEST_F(ComposerForScreenReaders, EveryControlIsNamedAndTheToFieldIsReadAndHeard) {
    Open();
    const std::string to = "Ann <ann@example.org>, bob@example.org";
    SetText(kIdTo, to);
    RecipientEdit* field = composer_->RecipientField(kIdTo);
    field->SetInsertionPoint(5);
    field->SetFocus();
    PumpEvents();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string pid = std::to_string(getpid());
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(QUILLPOST_READ_COMPOSER),
                    const_cast<char*>(pid.c_str()), const_cast<char*>(to.c_str()), const_cast<char*>("5"), nullptr};
    pid_t reader = 0;
    ASSERT_EQ(posix_spawn(&reader, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // The window answers the reader's questions while it waits for its lines.
    std::string said, pending;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool typed = false;
    for (;;) {
        PumpEvents();
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<size_t>(got));
            said.append(buffer, static_cast<size_t>(got));
        }
        if (!typed && said.find("type\n") != std::string::npos) {
            typed = true;
            SimulateKeys(field, {GDK_KEY_x});
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(reader, SIGTERM);
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("control text 'To'"), std::string::npos) << said;
    EXPECT_EQ(field->GetText(), "Ann <x" + to.substr(5));
}

}  // namespace
}  // namespace quillpost::test
