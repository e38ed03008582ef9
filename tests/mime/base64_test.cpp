#include "mime/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/mime/mime_test_support.h"

namespace quillpost {
namespace {

std::string EncodeLines(std::string_view input) {
    std::string out(Base64LinesSize(input.size()), '\0');
    // The encoder writes into the reserved space and returns the length used; resize then cuts off
    // the rest.
    out.resize(Base64EncodeLines(input.data(), input.size(), out.data()));
    return out;
}

TEST(Base64, KnownVectors) {
    struct Case {
        std::string input;
        std::string encoded;
    };
    // Lengths of one, two and three bytes cover both kinds of padding. FF FE FD and FB EF produce
    // / and +, the last two characters of the alphabet.
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string(1, '\0'), "AA=="},
        {std::string(2, '\0'), "AAA="},
        {"\xFF\xFE\xFD", "//79"},
        {"\xFB\xEF", "++8="},
        {"user@example.org", "dXNlckBleGFtcGxlLm9yZw=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.input), c.encoded) << c.input;
        EXPECT_EQ(EncodeLines(c.input), c.encoded) << "short input stays on one unfinished line";
    }
}

TEST(Base64, GroupReadsOnlyItsCount) {
    // What follows the input in memory must not leak into the padding group.
    const unsigned char bytes[] = {0x00, 0xFF, 0xFF};
    char out[4];
    // The 0xFF after the counted byte would turn the second character from A into P if it were
    // read.
    Base64EncodeGroup(bytes, 1, out);
    EXPECT_EQ(std::string(out, 4), "AA==");
    Base64EncodeGroup(bytes, 2, out);
    EXPECT_EQ(std::string(out, 4), "AP8=");
    const unsigned char zeros[] = {0x00, 0x00, 0xFF};
    Base64EncodeGroup(zeros, 2, out);
    EXPECT_EQ(std::string(out, 4), "AAA=");
    Base64EncodeGroup(bytes, 3, out);
    EXPECT_EQ(std::string(out, 4), "AP//");
}

TEST(Base64, LinesBreakAfterEveryFiftySevenBytes) {
    // 57 bytes are 19 groups of three, which make 76 characters, and CR LF brings the line to 78.
    const std::string line57 = EncodeLines(std::string(57, 'a'));
    EXPECT_EQ(line57.size(), 78u);
    EXPECT_EQ(line57.substr(76), "\r\n");

    const std::string line58 = EncodeLines(std::string(58, 'a'));
    EXPECT_EQ(line58.substr(0, 78), line57);
    EXPECT_EQ(line58.substr(78), "YQ==");

    const std::string line114 = EncodeLines(std::string(114, 'a'));
    EXPECT_EQ(line114, line57 + line57);
    // 56 bytes also make 76 characters, counting the padding, but the break depends on input bytes
    // and not on output width.
    EXPECT_EQ(EncodeLines(std::string(56, 'a')).find('\r'), std::string::npos);
}

TEST(Base64, RoundTripAndReservedSize) {
    // A fixed seed gives the same inputs on every run, so a failing length can be repeated.
    std::mt19937 generator(7);
    // Tries every length up to 50, then takes wider steps as the inputs grow.
    for (std::size_t length = 0; length < 1200; length += 1 + length / 50) {
        std::string input(length, '\0');
        for (char& c : input) c = static_cast<char>(generator());
        const std::string lines = EncodeLines(input);
        ASSERT_LE(lines.size(), Base64LinesSize(length)) << length;
        EXPECT_EQ(test::DecodeBase64(lines), input) << length;
        EXPECT_EQ(test::DecodeBase64(Base64Encode(input)), input) << length;

        // Every line but the last is 76 characters with CR LF.
        std::size_t start = 0;
        for (std::size_t end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2) {
            EXPECT_EQ(end - start, 76u) << length;
        }
        EXPECT_LE(lines.size() - start, 76u) << length;  // 56 bytes make 76 characters without CR LF
        EXPECT_EQ(Base64Encode(input).find('\r'), std::string::npos);
    }
}

TEST(Base64, WholeLinesMatchGroupByGroupAndReadNothingPastTheInput) {
    std::mt19937 generator(11);
    for (std::size_t length = 0; length <= 200; ++length) {
        // Exactly sized, so that the sanitizer build catches a read past the end.
        std::unique_ptr<unsigned char[]> input(new unsigned char[length]);
        for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<unsigned char>(generator());
        std::string expected;
        for (std::size_t at = 0; at < length; at += 3) {
            if (at > 0 && at % kBase64LineInputBytes == 0) expected += "\r\n";
            char group[4];
            Base64EncodeGroup(input.get() + at, std::min<std::size_t>(3, length - at), group);
            expected.append(group, 4);
        }
        if (length > 0 && length % kBase64LineInputBytes == 0) expected += "\r\n";
        std::string lines(Base64LinesSize(length), '\0');
        lines.resize(Base64EncodeLines(input.get(), length, lines.data()));
        EXPECT_EQ(lines, expected) << length;
    }
}

TEST(Base64, LinesSizeFormula) {
    // The size reserved for a read of 3,648 bytes.
    EXPECT_EQ(Base64LinesSize(3648), 4998u);
    EXPECT_EQ(Base64LinesSize(0), 6u);
}

}  // namespace
}  // namespace quillpost
