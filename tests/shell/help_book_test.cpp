// The help book as installed: every page it names exists and every link
// between its pages leads somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

const std::filesystem::path kBook = std::filesystem::path(QUILLPOST_SOURCE_DIR) / "resources/help";

// Collects what the pattern's first group captured, not the whole match. A set drops duplicates
// and sorts, so lists taken from different files can be compared directly.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
    return found;
}

TEST(HelpBook, NamesOnlyPagesThatExistAndTheirLinksResolve) {
    const std::string project = test::ReadFileBytes((kBook / "quillpost.hhp").string());
    ASSERT_FALSE(project.empty());
    EXPECT_NE(project.find("Title=Quillpost Help"), std::string::npos);

    const auto listed = Matches(project, std::regex(R"(^([\w-]+\.html)\r?$)", std::regex::multiline));
    const auto contents = Matches(test::ReadFileBytes((kBook / "contents.hhc").string()),
                                  std::regex(R"re(name="Local" value="([^"]+)")re"));
    const auto index =
        Matches(test::ReadFileBytes((kBook / "index.hhk").string()), std::regex(R"re(name="Local" value="([^"]+)")re"));
    EXPECT_GE(listed.size(), 7u);
    EXPECT_EQ(contents, listed) << "every page is in the contents, once";
    for (const auto& page : index) EXPECT_TRUE(listed.count(page)) << "index entry " << page;

    for (const auto& page : listed) {
        const std::string html = test::ReadFileBytes((kBook / page).string());
        ASSERT_FALSE(html.empty()) << page;
        EXPECT_NE(html.find("<title>"), std::string::npos) << page;
        for (const auto& link : Matches(html, std::regex(R"re(href="([^"#:]+)")re"))) {
            EXPECT_TRUE(listed.count(link)) << page << " links to " << link;
        }
    }
}

}  // namespace
}  // namespace quillpost
