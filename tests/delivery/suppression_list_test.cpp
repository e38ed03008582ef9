#include "delivery/suppression_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delivery/sent_addresses.h"
#include "mime/skip_set.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

TEST(SuppressionList, AddsEachValidAddressOnceAndReadsBackAsTheSkipSet) {
    test::TempDir dir;
    const std::string list = dir.File("suppressed.txt");
    Result<SuppressionAddition> first =
        AddToSuppressionList(list, {" Ann@X.test ", "bob@x.test", "ann@x.test", "not an address", "c@x\x01.test"});
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->added, 2u);
    EXPECT_EQ(first->alreadyListed, 1u);
    EXPECT_EQ(first->invalid, (std::vector<std::string>{"not an address", "c@x\x01.test"}));
    EXPECT_EQ(test::ReadFileBytes(list), "ann@x.test\r\nbob@x.test\r\n");

    Result<SuppressionAddition> second = AddToSuppressionList(list, {"BOB@x.test", "dora@x.test"});
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(second->added, 1u);
    EXPECT_EQ(second->alreadyListed, 1u);
    SkipSet skip;
    EXPECT_TRUE(LoadSentAddresses(list, skip));
    EXPECT_EQ(skip.size(), 3u);
    EXPECT_TRUE(skip.Contains("dora@x.test"));
}

TEST(SuppressionList, AListThatCannotBeWrittenAddsNothingAndSaysSo) {
    test::TempDir dir;
    const Result<SuppressionAddition> result =
        AddToSuppressionList(dir.File("missing/folder/list.txt"), {"ann@x.test"});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text.find("list.txt"), std::string::npos) << result.error().text;
}

}  // namespace
}  // namespace quillpost
