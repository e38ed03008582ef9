#include "delivery/dot_stuffing.h"

#include <gtest/gtest.h>

namespace quillpost {
namespace {

std::string Filtered(std::string_view input, std::size_t chunk) {
    DotStuffingFilter filter;
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += chunk) filter.Feed(input.substr(at, chunk), out);
    return out + filter.Terminator();
}

TEST(DotStuffingFilter, StuffsLeadingDotsAndSendsCrLfWhateverTheChunks) {
    struct Case {
        const char* input;
        const char* wire;
    };
    const Case cases[] = {
        {"", ".\r\n"},
        {"a\r\n", "a\r\n.\r\n"},
        {"last line unended", "last line unended\r\n.\r\n"},
        {".\r\n", "..\r\n.\r\n"},
        {".a\r\n..b\r\nc.d\r\n", "..a\r\n...b\r\nc.d\r\n.\r\n"},
        {"a\nb\rc\r\n\r\n", "a\r\nb\r\nc\r\n\r\n.\r\n"},
        {"a\r\r\nb\n\n", "a\r\n\r\nb\r\n\r\n.\r\n"},
        {"x\r\n.", "x\r\n..\r\n.\r\n"},
        {"trailing cr\r", "trailing cr\r\n.\r\n"},
    };
    for (const Case& test : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1400}}) {
            SCOPED_TRACE(std::string(test.input) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(Filtered(test.input, chunk), test.wire);
        }
    }
}

}  // namespace
}  // namespace quillpost
