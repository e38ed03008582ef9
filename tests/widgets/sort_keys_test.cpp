#include <gtest/gtest.h>

#include <string>

#include "widgets/sort_keys.h"

namespace quillpost {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
    SortType type;
    const char* a;
    const char* b;
    int expected;  // sign in ascending order
};

TEST(CompareCells, OrdersByColumnType) {
    const CompareCase cases[] = {
        {SortType::Text, "apple", "banana", -1},
        {SortType::Text, "B", "a", -1},  // case-sensitive in the C locale
        {SortType::Text, "same", "same", 0},
        {SortType::Number, "9", "10", -1},
        {SortType::Number, "  -2.5", "1e1", -1},
        {SortType::Number, "abc", "0", 0},  // no number reads as 0
        {SortType::Number, "3 apples", "3.0", 0},
        {SortType::Size, "999 B", "1.0 KB", -1},
        {SortType::Size, "1.0 KB", "2.50 MB", -1},
        {SortType::Size, "1000.0 KB", "0.98 MB", -1},
        {SortType::Size, "1024", "1 KB", 0},
        {SortType::Size, "1k", "1 K", 0},
        {SortType::Size, "1  KB", "1 B", 0},  // only one blank is skipped before the unit
        {SortType::Size, "1 TB", "1023 GB", 1},
        {SortType::Size, "no size", "0 B", 0},
        {SortType::Date, "2024-01-31", "2024-02-01", -1},
        {SortType::Date, "2024-10-01", "2024-9-30", 1},
        {SortType::Date, "2024-01", "1999-01-01", 0},  // one dash only: equal
        {SortType::Date, "yesterday", "2024-01-01", 0},
        {SortType::Date, " 7-x-3", "7-0-2", 1},  // a part without digits reads as 0
        {SortType::Time, "9:59", "10:00", -1},
        {SortType::Time, "1:60", "2:00", 0},
        {SortType::Time, "noon", "12:00", 0},
        {SortType::LongTime, "0:59:59", "1:00:00", -1},
        {SortType::LongTime, "0:0:3600", "1:0:0", 0},
        {SortType::LongTime, "1:00", "0:00:01", 0},  // one colon only: equal
        // Parts and sums past 32 bits, as on a platform whose long is 32 bits wide.
        {SortType::Date, "3000000000-01-01", "2999999999-12-31", 1},
        {SortType::LongTime, "600000:00:00", "599999:59:59", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " type " + std::to_string(static_cast<int>(c.type)));
        EXPECT_EQ(Sign(CompareCells(c.type, c.a, c.b, true)), c.expected);
        EXPECT_EQ(Sign(CompareCells(c.type, c.a, c.b, false)), -c.expected);
    }
}

TEST(CompareCells, UnknownTypesSortAsText) {
    EXPECT_EQ(SortTypeFromInt(2), SortType::Size);
    EXPECT_EQ(SortTypeFromInt(6), SortType::Text);
    EXPECT_EQ(SortTypeFromInt(-1), SortType::Text);
}

TEST(SizeKey, ScalesByUnit) {
    EXPECT_DOUBLE_EQ(SizeKey("2.50 MB"), 2.5 * 1048576);
    EXPECT_DOUBLE_EQ(SizeKey("1.5k"), 1536);
    EXPECT_DOUBLE_EQ(SizeKey("3 GB"), 3.0 * 1073741824);
    EXPECT_DOUBLE_EQ(SizeKey("12 B"), 12);
    EXPECT_DOUBLE_EQ(SizeKey("7"), 7);
}

TEST(SizeText, PicksTheUnitAtItsEdges) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1536, "1.5 KB"},
        {1023999, "1000.0 KB"},
        {1024000, "0.98 MB"},
        {2621440, "2.50 MB"},
        {1048575999, "1000.00 MB"},
        {1048576000, "0.98 GB"},
        {4294967295u, "4.00 GB"},
        {5368709120u, "5.00 GB"},  // not its low 32 bits (1.00 GB)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(SizeText, ReadsBackInTheSameOrder) {
    // What the list shows must sort like the byte counts behind it.
    const std::uint32_t sizes[] = {0, 999, 1000, 1536, 1023999, 1024000, 2621440, 1048576000};
    for (size_t i = 1; i < std::size(sizes); ++i) {
        EXPECT_LE(SizeKey(SizeText(sizes[i - 1])), SizeKey(SizeText(sizes[i])))
            << SizeText(sizes[i - 1]) << " / " << SizeText(sizes[i]);
    }
}

}  // namespace
}  // namespace quillpost
