#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "mime/message_writer.h"
#include "platform/random.h"
#include "platform/system_info.h"

namespace quillpost {
namespace {

TEST(Random, FollowsTheMicrosoftRuntimeSequence) {
    SeedRandom(1);
    std::vector<int> values;
    for (int i = 0; i < 10; ++i) values.push_back(NextRandom());
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));

    SeedRandom(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        const int value = NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kRandomMax);
    }
    // Seeding once more from the clock does nothing after an explicit seed.
    SeedRandom(1);
    SeedRandomOnce();
    EXPECT_EQ(NextRandom(), 41);
}

TEST(SystemInfo, GuidsAreRandomVersionFour) {
    const auto first = NewGuid();
    const auto second = NewGuid();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data3 >> 12, 4);
    EXPECT_EQ(first->data4[0] & 0xC0, 0x80);
    EXPECT_NE(first->data1, second->data1);
}

TEST(SystemInfo, TickCountIsTheTimeSinceTheSystemStarted) {
    // /proc/uptime counts time asleep as well, as the tick count must.
    std::ifstream uptime("/proc/uptime");
    double seconds = 0;
    if (!(uptime >> seconds)) GTEST_SKIP() << "no /proc/uptime";
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds * 1000));
    EXPECT_LE(static_cast<std::uint32_t>(TickCount() - expected), 2000u);
}

TEST(SystemInfo, HostNameForContentIds) {
    const std::string name = MessageHostName();
    ASSERT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('.'), std::string::npos);
    if (name != "Quillpost") {
        for (const char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    }
}

}  // namespace
}  // namespace quillpost
