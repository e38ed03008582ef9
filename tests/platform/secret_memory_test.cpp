#include "platform/secret_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace quillpost {
namespace {

// Every byte of the buffer the text still owns after a wipe.
bool BufferIsZero(const std::string& text, const char* buffer, std::size_t capacity) {
    EXPECT_EQ(text.data(), buffer) << "the wipe let go of the buffer";
    for (std::size_t i = 0; i < capacity; ++i)
        if (buffer[i] != 0) return false;
    return true;
}

TEST(SecretMemory, WipesTheWholeBufferShortOrLong) {
    for (const std::string& secret : {std::string("pw"), std::string(200, 'p')}) {
        std::string text = secret;
        text.resize(text.size() / 2);  // bytes past the size are wiped too
        const char* buffer = text.data();
        const std::size_t capacity = text.capacity();
        WipeSecret(text);
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(BufferIsZero(text, buffer, capacity)) << secret.size();
    }
}

TEST(SecretMemory, CopiesLiveOnTheHeapAndMovesLeaveNothingBehind) {
    std::string copy;
    // Short enough for the string's own inner buffer, long enough never to be met by chance in its bytes.
    const std::string secret = "s3cr3t!pw";
    CopySecret(secret, copy);
    EXPECT_EQ(copy, secret);
    const char* buffer = copy.data();
    std::string moved = std::move(copy);
    EXPECT_EQ(moved.data(), buffer) << "a short copy was kept inside the object";
    // No byte of it stays inside the object moved from.
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from object's own bytes are the point.
    const std::string object(reinterpret_cast<const char*>(&copy), sizeof copy);
    EXPECT_EQ(object.find(secret), std::string::npos);
}

TEST(SecretMemory, AppendingKeepsTheTextWhileTheBufferGrows) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        AppendSecret(text, c);
        expected += c;
    }
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace quillpost
