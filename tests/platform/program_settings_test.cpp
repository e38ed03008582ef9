#include "platform/program_settings.h"

#include <gtest/gtest.h>

namespace quillpost {
namespace {

TEST(ProgramSettingsTest, ParsesKeyValueLines) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "# a comment = not a value\n"
        "\n"
        "plain=value\n"
        "  spaced  =   padded value  \r\n"
        "equals = a=b=c\n"
        "no equals sign here\n"
        "empty =\n"
        "twice = first\n"
        "twice = second\n"
        "last = no newline");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"plain", "value"},          {"spaced", "padded value"}, {"equals", "a=b=c"}, {"empty", ""},
        {"twice", "second"},         {"last", "no newline"},     {"# a comment", ""}, {"missing", ""},
        {"no equals sign here", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(settings.Value(c.key), c.value) << c.key;
}

TEST(ProgramSettingsTest, ListsSplitAtCommasAndDropEmptyItems) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "hosts = a.example, b.example ,c.example\n"
        "gaps = ,x,, y ,\n"
        "one = single\n"
        "none =\n");
    using List = std::vector<std::string>;
    EXPECT_EQ(settings.List("hosts"), (List{"a.example", "b.example", "c.example"}));
    EXPECT_EQ(settings.List("gaps"), (List{"x", "y"}));
    EXPECT_EQ(settings.List("one"), (List{"single"}));
    EXPECT_EQ(settings.List("none"), List{});
    EXPECT_EQ(settings.List("missing"), List{});
}

TEST(ProgramSettingsTest, MissingFileIsNoSettings) {
    EXPECT_FALSE(ProgramSettings::LoadFile("/nonexistent/quillpost.conf").has_value());
}

}  // namespace
}  // namespace quillpost
