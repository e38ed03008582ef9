#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "delivery/send_log_text.h"

namespace quillpost {
namespace {

TEST(AppendLogLineText, OneLineBreakAfterTheTextWhateverItEndedWith) {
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
        // Bytes a server sent in another encoding show as Latin-1, the line breaks as in UTF-8.
        {">>> 220 caf\xE9\r\nna\xEFve\r\n", ">>> 220 caf\xC3\xA9\nna\xC3\xAFve\n"},
        {"caf\xC3\xA9\rn\xE2\x82\xAC", "caf\xC3\xA9\nn\xE2\x82\xAC\n"},
        {"cut \xE2\x82", "cut \xC3\xA2\xC2\x82\n"},
    };
    for (const auto& c : cases) {
        std::string shown = "before\n";
        AppendLogLineText(shown, c.text);
        EXPECT_EQ(shown, std::string("before\n") + c.line) << c.text;
    }
}

TEST(Utf8Length, CountsCharactersAndFindsWhereTheyEnd) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA7z";  // a, e acute, euro, envelope, z
    EXPECT_EQ(Utf8Length(text), 5u);
    const std::size_t sizes[] = {0, 1, 3, 6, 10, 11, 11};
    for (std::size_t characters = 0; characters < std::size(sizes); ++characters)
        EXPECT_EQ(Utf8PrefixSize(text, characters), sizes[characters]) << characters;
}

}  // namespace
}  // namespace quillpost
