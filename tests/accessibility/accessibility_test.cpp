// The composer through AT-SPI, as a screen reader reads it: read_composer.py
// runs beside the window, which keeps answering it, and asks for a key press,
// a sort of the attachment list and a row selected in it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/ui/attachments.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/gtk_keys.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::test {
namespace {

using ComposerForScreenReaders = CreateEmailTest;

// The lines read_composer.py prints for the list's rows, as the window holds them.
std::string RowLines(SortListCtrl& list) {
    // Cells are quoted and separated as Python prints a list of strings, so a row reads row 0
    // ['tiny.txt', '1 B', '/path/tiny.txt']. The text must match the reader's output character for
    // character, since the test searches for whole blocks of it.
    std::string lines;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        lines += "row " + std::to_string(row) + " [";
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            lines += (column ? ", '" : "'") + list.GetItemText(row, column).utf8_string() + "'";
        }
        lines += "]\n";
    }
    return lines;
}

TEST_F(ComposerForScreenReaders, EveryControlIsNamedTheToFieldAndTheAttachmentTableAreReadAndHeard) {
    Open();
    // Added out of size order; the middle one selected.
    const std::string big = folder_.Write("big.pdf", std::string(2048, 'b'));
    const std::string small = folder_.Write("small.txt", std::string(10, 's'));
    const std::string middle = folder_.Write("middle.png", std::string(1536, 'm'));
    composer_->OnDropFiles({big, small, middle}, true);
    Select({1});
    const std::string unsorted = RowLines(List());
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
    char* argv[] = {const_cast<char*>("/usr/bin/python3"),
                    const_cast<char*>(QUILLPOST_READ_COMPOSER),
                    const_cast<char*>(pid.c_str()),
                    const_cast<char*>(to.c_str()),
                    const_cast<char*>("5"),
                    nullptr};
    pid_t reader = 0;
    ASSERT_EQ(posix_spawn(&reader, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // The window answers the reader's questions while it waits for its lines.
    std::string said, pending;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool typed = false, sorted = false, selected = false, added = false, cleared = false;
    const std::string tiny = folder_.Write("tiny.txt", "t");
    std::string afterSort, afterAdd;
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
        if (!sorted && said.find("sort\n") != std::string::npos) {
            sorted = true;
            wxListEvent click(wxEVT_LIST_COL_CLICK, List().GetId());
            click.SetEventObject(&List());
            click.SetColumn(attachments::kSizeColumn);
            List().GetEventHandler()->ProcessEvent(click);
            afterSort = RowLines(List());
        }
        if (!selected && said.find("select\n") != std::string::npos) {
            selected = true;
            List().SetFocus();
            PumpEvents();
            List().SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        if (!added && said.find("add\n") != std::string::npos) {
            added = true;
            // Added at the end, then sorted to the top.
            composer_->OnDropFiles({tiny}, true);
            afterAdd = RowLines(List());
        }
        if (!cleared && said.find("clear\n") != std::string::npos) {
            cleared = true;
            Menu(kIdRemoveAllAttachments);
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

    // The table as read before and after the sort by size.
    EXPECT_NE(said.find("table 'Attachments' rows 3 columns 3\n"
                        "heading 0 'File' 'File'\nheading 1 'Size' 'Size'\nheading 2 'Full Path' 'Full Path'\n" +
                        unsorted + "selected rows [1]\nselected children ['small.txt']\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("cells placed True\n"), std::string::npos) << said;
    EXPECT_EQ(afterSort.rfind("row 0 ['small.txt'", 0), 0u) << afterSort;
    EXPECT_NE(said.find("after sort\n"), std::string::npos) << said;
    EXPECT_NE(said.find(afterSort + "selected rows [0]\nselected children ['small.txt']\n"), std::string::npos) << said;
    // The window's selection and focus as heard.
    EXPECT_NE(said.find("heard selection [0, 2]\n"), std::string::npos) << said;
    EXPECT_NE(said.find("heard focus on 'big.pdf'\n"), std::string::npos) << said;
    // Rows that come and go.
    EXPECT_NE(said.find("heard row 3 inserted\ntable 'Attachments' rows 4 columns 3\n"), std::string::npos) << said;
    EXPECT_NE(afterAdd.find("row 0 ['tiny.txt', '1 B', '" + tiny + "']"), std::string::npos) << afterAdd;
    EXPECT_NE(said.find(afterAdd), std::string::npos) << said;
    EXPECT_NE(said.find("heard rows 0 to 4 deleted, 0 left\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace quillpost::test
