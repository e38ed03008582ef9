/*
 * Checks how a text becomes a log entry: line breaks at its end are dropped in whatever mix they
 * come, those before or inside it become \n, and one \n closes it.
 */
#include <gtest/gtest.h>

#include "delivery/send_log_text.h"

namespace quillpost {
namespace {

TEST(LogLineText, OneLineBreakAfterTheTextWhateverItEndedWith) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"<<< QUIT", "<<< QUIT\n"},
        {">>> 250 OK\r\n", ">>> 250 OK\n"},
        {">>> 250 OK\n\r\n\r", ">>> 250 OK\n"},
        {"\r\nSent email successfully.", "\nSent email successfully.\n"},
        {"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour\n"},
        {"", "\n"},
        {"\r\n", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogLineText(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace quillpost
