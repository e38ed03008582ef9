#include "app/file_dialog_defaults.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

TEST(FileDialogDefaults, DialogsStartBesideTheSourceElseInTheDocuments) {
    test::TempDir dir;
    const std::string page = dir.Write("site/page.html", "x");
    EXPECT_EQ(DialogStartFolder(page, "/docs"), dir.File("site/"));
    EXPECT_EQ(DialogStartFolder(dir.File("site/gone.html"), "/docs"), dir.File("site/"));
    EXPECT_EQ(DialogStartFolder(dir.File("gone/page.html"), "/docs"), "/docs");
    EXPECT_EQ(DialogStartFolder("", "/docs"), "/docs");
    EXPECT_EQ(DialogStartFolder("page.html", ""), "");
}

TEST(FileDialogDefaults, TheProposedNameComesFromTheSubjectElseTheSource) {
    // The last two cases pin a limit of 100 bytes before ".eml" that never splits a character:
    // "Café " takes 6 bytes and leaves 94 for x, while 99 y's leave no room for a two-byte é.
    const struct {
        std::string subject;
        std::string source;
        std::string name;
    } cases[] = {
        {"Spring catalogue", "/m/page.html", "Spring catalogue.eml"},
        {"  Offer: 50% off / today?  ", "", "Offer 50% off today.eml"},
        {"a\tb\r\nc\\d\"e<f>g|h*i", "", "a b c d e f g h i.eml"},
        {"...", "/m/news letter.html", "news letter.eml"},
        {"", "/m/archive.tar.gz", "archive.tar.eml"},
        {"", "/m/README", "README.eml"},
        {"", "", ""},
        {"Caf\xc3\xa9 " + std::string(96, 'x') + "\xc3\xa9", "", "Caf\xc3\xa9 " + std::string(94, 'x') + ".eml"},
        {std::string(99, 'y') + "\xc3\xa9", "", std::string(99, 'y') + ".eml"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProposedMessageName(c.subject, c.source), c.name) << c.subject;
}

}  // namespace
}  // namespace quillpost
