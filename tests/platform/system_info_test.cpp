#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "mime/message_writer.h"
#include "platform/system_info.h"

namespace quillpost {
namespace {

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
