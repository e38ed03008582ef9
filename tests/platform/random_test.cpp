#include <gtest/gtest.h>

#include <vector>

#include "platform/random.h"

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

}  // namespace
}  // namespace quillpost
