#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "recipients/merge_recipients.h"
#include "recipients/recipient_file.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {

void PrintTo(const RecipientEntry& entry, std::ostream* out) {
    *out << '{' << entry.name << '|' << entry.address << '}';
}
void PrintTo(const RecipientFieldTexts& texts, std::ostream* out) {
    *out << '{' << texts.to << '|' << texts.cc << '|' << texts.bcc << '}';
}

namespace {

using Entries = std::vector<RecipientEntry>;

TEST(RecipientFile, Lines) {
    struct Case {
        const char* what;
        std::string text;
        Entries expected;
    };
    const Case cases[] = {
        {"the two forms of the help text",
         "ann@example.com\nBob Brown,bob@example.com\n",
         {{"", "ann@example.com"}, {"Bob Brown", "bob@example.com"}}},
        {"blanks trimmed, address lower-cased",
         "  Bob Brown ,  Bob@Example.COM  \n",
         {{"Bob Brown", "bob@example.com"}}},
        {"two commas: the second belongs to the address", "Ann,ann,x@example.com\n", {{"Ann", "ann,x@example.com"}}},
        {"a name with a comma in quotes is cut at the comma",
         "\"Brown, Bob\",bob@example.com\n",
         {{"\"Brown", "bob\",bob@example.com"}}},
        {"quotes belong to the name", "\"Bob Brown\",bob@example.com\n", {{"\"Bob Brown\"", "bob@example.com"}}},
        {"heading and blank lines skipped",
         "Name,E-mail Address\n\n   \nann@example.com\n,\n",
         {{"", "ann@example.com"}}},
        {"no '@' after the comma", "ann@example.com,Ann\n", {}},
        {"CR LF, LF and no last line end",
         "a@x.org\r\nb@x.org\nc@x.org",
         {{"", "a@x.org"}, {"", "b@x.org"}, {"", "c@x.org"}}},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBFJosé,jose@x.org\r\n", {{"Jos\xC3\xA9", "jose@x.org"}}},
        {"duplicates are kept for the caller", "a@x.org\nA@X.org\n", {{"", "a@x.org"}, {"", "a@x.org"}}},
        {"non-ASCII letters keep their case", "Ärger,ÄRGER@x.org\n", {{"Ärger", "Ärger@x.org"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadRecipientLines(c.text), c.expected) << c.what;
}

TEST(RecipientFile, LongLinesAreReadInPieces) {
    // 1022 bytes and the line end fill one piece; one byte more starts a second.
    const std::string fits = std::string(1000, 'n') + ",a@x.org" + std::string(14, ' ');
    ASSERT_EQ(fits.size(), 1022u);
    EXPECT_EQ(ReadRecipientLines(fits + "\n"), (Entries{{std::string(1000, 'n'), "a@x.org"}}));
    // A whole piece before its line end: the line end alone follows and adds nothing.
    for (const char* end : {"\n", "\r\n"}) {
        EXPECT_EQ(ReadRecipientLines(fits + " " + end + "b@x.org\n"),
                  (Entries{{std::string(1000, 'n'), "a@x.org"}, {"", "b@x.org"}}));
    }

    const std::string piece = std::string(1014, 'n') + ",a@x.org,";
    ASSERT_EQ(piece.size(), kRecipientLinePiece);
    EXPECT_EQ(ReadRecipientLines(piece + "b@y.org\n"),
              (Entries{{std::string(1014, 'n'), "a@x.org,"}, {"", "b@y.org"}}));
    // A piece never ends inside a multi-byte character.
    const std::string wide = std::string(1022, 'n') + "\xC3\xA9" + ",c@x.org";
    // The two bytes of the accented letter would straddle byte 1023, so the first piece stops
    // after 1022 letters. That piece has no '@' and is dropped; the next begins with the whole
    // letter as its name.
    EXPECT_EQ(ReadRecipientLines(wide), (Entries{{"\xC3\xA9", "c@x.org"}}));
}

TEST(RecipientFile, LoadsOrReportsWithoutHalfLoading) {
    test::TempDir dir;
    const auto load = [&](std::string_view name, std::string_view bytes, std::size_t limit = kMaxRecipientFileBytes) {
        return LoadRecipientFile(dir.Write(name, bytes), limit);
    };
    using Loaded = Result<RecipientFile, RecipientFileCause>;

    const Loaded good = load("good.txt", "Ann,ann@x.org\nbob@x.org\n");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->entries, (Entries{{"Ann", "ann@x.org"}, {"", "bob@x.org"}}));

    // A failure holds no entries at all: there is no value beside it.
    const Loaded nul = load("zero.txt", std::string("a@x.org\nb@x.org\nc\0@x.org\n", 25));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().cause.error, RecipientFileError::NulByte);
    EXPECT_EQ(nul.error().cause.line, 3u);

    const Loaded latin1 = load("latin1.txt", "a@x.org\nJos\xE9,jose@x.org\n");
    ASSERT_FALSE(latin1);
    EXPECT_EQ(latin1.error().cause.error, RecipientFileError::NotUtf8);
    EXPECT_EQ(latin1.error().cause.line, 2u);
    EXPECT_EQ(latin1.error().text, "Failed to load file \"" + dir.File("latin1.txt") +
                                       "\".\n\nIt is not UTF-8 text: line 2 holds bytes "
                                       "that are not UTF-8. Save the file as UTF-8 and load it again.");

    const Loaded large = load("large.txt", std::string(2048, 'a'), 2047);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().cause.error, RecipientFileError::TooLarge);
    EXPECT_TRUE(load("limit.txt", "a@x.org\n", 8));

    const Loaded missing = LoadRecipientFile(dir.File("missing.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().cause.error, RecipientFileError::CannotOpen);
    EXPECT_EQ(missing.error().text,
              "Failed to open file \"" + dir.File("missing.txt") + "\".\n\nNo such file or directory.");
    const Loaded folder = LoadRecipientFile(dir.Path().string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().cause.error, RecipientFileError::CannotOpen);
}

TEST(RecipientFile, LoadSummaryCountsLinesAddressesAndTheRest) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t newAddresses;
        const char* expected;
    };
    std::string big;
    for (int i = 1; i <= 20000; ++i) {
        big += i % 145 == 17 ? "Name,E-mail " + std::to_string(i) + "\n" : "r" + std::to_string(i) + "@x.org\n";
    }
    const Case cases[] = {
        {"one of each", "a@x.org\n", 1, "1 line, 1 address"},
        {"twenty thousand with headings", big, 19862,
         "20,000 lines, 19,862 addresses; 138 lines are not addresses (first: line 17 \"Name,E-mail 17\")"},
        {"blank lines are neither", "\n  \na@x.org\r\nNo address here\n\n", 1,
         "5 lines, 1 address; 1 line is not an address (first: line 4 \"No address here\")"},
        {"addresses listed before", "a@x.org\nb@x.org\nA@x.org\n", 1, "3 lines, 3 addresses (2 already listed)"},
        {"a long line is quoted in part, control characters as blanks",
         "\tA very long heading\x01line that goes on and on and on\n", 0,
         "1 line, 0 addresses; 1 line is not an address (first: line 1 \"A very long heading line that goes on "
         "an...\")"},
        {"a long line with an address in a later piece counts once", std::string(1030, 'n') + "@x.org\n", 1,
         "1 line, 1 address"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const Result<RecipientFile, RecipientFileCause> loaded = LoadRecipientFile(dir.Write("list.txt", c.text));
        ASSERT_TRUE(loaded) << c.what;
        EXPECT_EQ(RecipientLoadSummary(*loaded, c.newAddresses), c.expected) << c.what;
    }
}

TEST(RecipientExport, LinesAndRoundTrip) {
    const std::string to = "ann@x.org; Bob Brown <Bob@X.org>;\"Cy, Jr\" <cy@x.org> ; \"Di Dee\" <di@x.org>";
    // The texts are exported in the order given. The empty one, the one with nothing but
    // separators and the empty brackets produce no lines.
    const std::string lines = RecipientExportLines({to, "", " ;, ", "<  >, Eve <eve@x.org"});
    EXPECT_EQ(lines,
              ",ann@x.org\r\n"
              "Bob Brown,Bob@X.org\r\n"
              ",\"Cy\r\n"  // no quoting: the comma splits the name
              "Jr\",cy@x.org\r\n"
              "\"Di Dee\",di@x.org\r\n"
              "Eve,eve@x.org\r\n");
    // Read back: addresses lower-cased, the piece without '@' gone.
    EXPECT_EQ(ReadRecipientLines(lines), (Entries{{"", "ann@x.org"},
                                                  {"Bob Brown", "bob@x.org"},
                                                  {"Jr\"", "cy@x.org"},
                                                  {"\"Di Dee\"", "di@x.org"},
                                                  {"Eve", "eve@x.org"}}));
}

TEST(RecipientExport, SaveReplacesTheFileWhole) {
    test::TempDir dir;
    const std::string path = dir.File("list.csv");
    ASSERT_TRUE(SaveRecipientFile(path, {"a@x.org"}));
    ASSERT_TRUE(SaveRecipientFile(path, {"Bo <b@x.org>", ";"}));
    EXPECT_EQ(test::ReadFileBytes(path), "Bo,b@x.org\r\n");
    ASSERT_TRUE(SaveRecipientFile(path, {" ; "}));
    EXPECT_EQ(test::ReadFileBytes(path), "");
    // A folder that cannot take the temporary file leaves the old file alone.
    ASSERT_TRUE(SaveRecipientFile(path, {"c@x.org"}));
    namespace fs = std::filesystem;
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool saved = SaveRecipientFile(path, {"d@x.org"});
    fs::permissions(dir.Path(), fs::perms::owner_all);
    // Only permission bits stop a write to the folder, and not for the superuser.
    if (test::PermissionBits(dir.Path().string()) && !test::IsSuperUser()) {
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(test::ReadFileBytes(path), saved ? ",d@x.org\r\n" : ",c@x.org\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(MergeRecipients, Rules) {
    struct Case {
        const char* what;
        RecipientFieldTexts fields;
        RecipientLists lists;
        RecipientFieldTexts expected;
    };
    const RecipientEntry ann{"Ann", "Ann@X.org"}, bob{"", "bob@x.org"}, cy{"Cy", "cy@x.org"};
    const Case cases[] = {
        {"into empty fields the entries come first",
         {},
         {{ann, bob}, {cy}, {}},
         {"Ann <ann@x.org>; bob@x.org; ", "Cy <cy@x.org>; ", ""}},
        {"after a comma directly", {"dan@x.org,", "", ""}, {{bob}, {}, {}}, {"bob@x.org; ", "", ""}},
        {"after a semicolon and blanks directly", {"dan@x.org;  ", "", ""}, {{bob}, {}, {}}, {"bob@x.org; ", "", ""}},
        {"after an open address, a separator first",
         {"dan@x.org  ", "", ""},
         {{bob}, {}, {}},
         {"; bob@x.org; ", "", ""}},
        {"an address in Bcc is not added to To",
         {"", "", "Someone <ANN@x.org>"},
         {{ann, bob}, {}, {}},
         {"bob@x.org; ", "", ""}},
        {"an address added to To is not added to Cc",
         {},
         {{bob}, {bob, {"B", "BOB@x.org"}}, {bob}},
         {"bob@x.org; ", "", ""}},
        {"nothing new, nothing appended", {"bob@x.org", "", ""}, {{bob}, {}, {}}, {}},
        // Present means present as the field's parse reads it: without quotes, brackets or blanks.
        {"an address the fields hold without its apostrophe",
         {"Bob O'Neil <Bob.O'Neil@x.org>; ", "", ""},
         {{{"Bob O'Neil", "bob.o'neil@x.org"}}, {{"", "bob.oneil@x.org"}}, {}},
         {}},
        {"a line of a file that holds a bracketed address",
         {"", "", "bob@x.org; "},
         {{{"", "Bob <bob@x.org>"}}, {}, {}},
         {}},
        {"separators in a name become blanks",
         {},
         {{{"Brown, Bob; <Jr>", "bob@x.org"}, {";", "cy@x.org"}}, {}, {}},
         {"Brown Bob Jr <bob@x.org>; cy@x.org; ", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(MergeRecipients(c.fields, c.lists), c.expected) << c.what;
}

}  // namespace
}  // namespace quillpost
