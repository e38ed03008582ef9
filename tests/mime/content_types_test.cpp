#include "mime/content_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/content_type_sources.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

// A source that answers from a small table, for injection.
class TableSource final : public ContentTypeSource {
public:
    explicit TableSource(std::vector<std::pair<std::string, std::string>> rows) : rows_(std::move(rows)) {}
    // Compares the exact text, dot and case included, and returns the first match. An empty result
    // lets the lookup go on to its next source.
    std::optional<std::string> Find(std::string_view dottedExtension) const override {
        for (const auto& [extension, type] : rows_) {
            if (extension == dottedExtension) return type;
        }
        return std::nullopt;
    }

private:
    std::vector<std::pair<std::string, std::string>> rows_;
};

TEST(BuiltinContentTypes, TableShape) {
    const auto rows = BuiltinContentTypes();
    // Rows are matched in order, so the count and both end rows are pinned to show a lost or moved
    // row.
    ASSERT_EQ(rows.size(), 238u);
    EXPECT_EQ(rows.front(), "image/gif gif");
    EXPECT_EQ(rows.back(), "x-world/x-vrml vrm vrml wrl");
    // A row is the type followed by its extensions, one space apart; the first check makes sure
    // that at least one extension is there.
    for (const std::string_view row : rows) {
        EXPECT_NE(row.find(' '), std::string_view::npos) << row;
        EXPECT_EQ(row.find("  "), std::string_view::npos) << row;
    }
}

TEST(BuiltinContentTypes, EarlierRowWinsAndCaseIsIgnored) {
    const ContentTypeLookup none(nullptr, nullptr);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".rtf", "text/rtf"},
        {".m3u", "audio/mpegurl"},
        {".ra", "audio/x-pn-realaudio"},
        {".cpt", "image/x-corelphotopaint"},
        {".wrl", "model/vrml"},
        {".JPG", "image/jpeg"},
        {"Gif", "image/gif"},
        {".gif", "image/gif"},
        {"pcf.z", "application/x-font"},
        {".fbdoc", "application/x-maker"},
        {".ice", "x-conference/x-cooltalk"},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(none.LookupContentType(extension), type) << extension;
        EXPECT_EQ(LookupBuiltinContentType(extension), type) << extension;
    }
    for (const char* unknown : {".z", ".unknownext", "", ".", ".gif.", "image/gif"}) {
        EXPECT_EQ(none.LookupContentType(unknown), std::nullopt) << unknown;
    }
}

TEST(ContentTypeLookup, SourcesInTheirOrder) {
    const auto system = std::make_shared<TableSource>(
        std::vector<std::pair<std::string, std::string>>{{".txt", "text/x-system"}, {".rtf", "application/rtf"}});
    const auto database = std::make_shared<TableSource>(
        std::vector<std::pair<std::string, std::string>>{{".gif", "image/x-database"}, {".zzq", "application/x-zzq"}});

    const ContentTypeLookup both(system, database);
    EXPECT_EQ(both.LookupContentType("txt"), "text/x-system");  // the system beats the table
    EXPECT_EQ(both.LookupContentType(".rtf"), "application/rtf");
    EXPECT_EQ(both.LookupContentType(".gif"), "image/gif");  // the table beats the database
    EXPECT_EQ(both.LookupContentType(".zzq"), "application/x-zzq");
    EXPECT_EQ(both.LookupMimeDatabase("gif"), "image/x-database");

    const ContentTypeLookup databaseOnly(nullptr, database);
    EXPECT_EQ(databaseOnly.LookupContentType(".txt"), "text/plain");
    EXPECT_EQ(databaseOnly.LookupContentType(".zzq"), "application/x-zzq");
    EXPECT_EQ(ContentTypeLookup(system, nullptr).LookupContentType(".zzq"), std::nullopt);
}

TEST(MimeTypesFiles, ParsesAndLaterFilesOverride) {
    const test::TempDir dir;
    const std::string systemFile = dir.Write("mime.types",
                                             "# comment line\n"
                                             "text/plain\t\ttxt text\n"
                                             "image/x-first  abc # trailing comment\n"
                                             "application/x-notype\n"
                                             "\n"
                                             "image/x-second abc\r\n");
    const std::string userFile = dir.Write("user.types", "text/x-mine TXT\n");
    const MimeTypesFiles files({systemFile, dir.File("missing.types"), userFile});
    EXPECT_EQ(files.Find(".txt"), "text/x-mine");
    EXPECT_EQ(files.Find(".TEXT"), "text/plain");
    EXPECT_EQ(files.Find(".abc"), "image/x-second");
    EXPECT_EQ(files.Find(".comment"), std::nullopt);
    EXPECT_EQ(files.Find(".notype"), std::nullopt);
    EXPECT_EQ(files.Find("txt"), std::nullopt) << "sources take the dotted extension";
    EXPECT_EQ(MimeTypesFiles({}).Find(".txt"), std::nullopt);
}

TEST(SharedMimeInfoGlobs, WeightThenFolderThenLine) {
    const test::TempDir dir;
    const std::string home = dir.Write("home/globs2", "50:image/x-home:*.pic\n50:text/x-home:*.DOC:cs\n");
    const std::string system = dir.Write("system/globs2",
                                         "# comment\n"
                                         "80:image/x-heavy:*.heavy\n"
                                         "50:image/x-system:*.pic\n"
                                         "50:image/x-light:*.heavy\n"
                                         "60:text/x-readme:README*\n"
                                         "50:application/x-tgz:*.tar.gz\n"
                                         "50:text/x-class:*.[ch]x\n"
                                         "broken line\n"
                                         "x:text/bad:*.bad\n");
    const SharedMimeInfoGlobs globs({home, dir.File("none/globs2"), system});
    EXPECT_EQ(globs.Find(".pic"), "image/x-home");
    EXPECT_EQ(globs.Find(".PIC"), "image/x-home");
    EXPECT_EQ(globs.Find(".heavy"), "image/x-heavy");
    EXPECT_EQ(globs.Find(".DOC"), "text/x-home");
    EXPECT_EQ(globs.Find(".doc"), std::nullopt) << "a case-sensitive glob";
    EXPECT_EQ(globs.Find(".gz"), std::nullopt);
    EXPECT_EQ(globs.Find(".hx"), "text/x-class");
    EXPECT_EQ(globs.Find(".bad"), std::nullopt);
}

TEST(ContentTypeLookup, InstalledSourcesAnswer) {
    // This machine's own sources: the table guarantees these whatever is installed.
    EXPECT_TRUE(ContentTypeLookup::Installed().LookupContentType(".png").has_value());
    EXPECT_EQ(ContentTypeLookup::Installed().LookupContentType(".no-such-extension-here"), std::nullopt);
}

}  // namespace
}  // namespace quillpost
