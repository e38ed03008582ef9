#include "recipients/merge_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

struct Row {
    std::size_t line;
    std::vector<std::string> values;
    bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const MergeList& list) {
    std::vector<Row> rows;
    for (const MergeRow& row : list.rows) rows.push_back({row.line, row.values});
    return rows;
}

TEST(MergeCsv, FieldsAsRfc4180WritesThem) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> columns;
        std::vector<Row> rows;
    } cases[] = {
        {"plain",
         "email,name\r\nann@x.test,Ann\r\nbob@x.test,Bob\r\n",
         {"email", "name"},
         {{2, {"ann@x.test", "Ann"}}, {3, {"bob@x.test", "Bob"}}}},
        {"LF line ends, no last line end",
         "Name,E-Mail\nAnn,ann@x.test",
         {"name", "e-mail"},
         {{2, {"Ann", "ann@x.test"}}}},
        {"quotes hold separators, quotes and line breaks",
         "email,name,note\n"
         "ann@x.test,\"Smith, Ann\",\"said \"\"hi\"\"\nthen left\"\nbob@x.test,Bob,\n",
         {"email", "name", "note"},
         {{2, {"ann@x.test", "Smith, Ann", "said \"hi\"\nthen left"}}, {4, {"bob@x.test", "Bob", ""}}}},
        {"byte order mark, semicolons",
         "\xEF\xBB\xBF"
         "Mail;Company\nann@x.test;Ann & Co, Ltd\n",
         {"mail", "company"},
         {{2, {"ann@x.test", "Ann & Co, Ltd"}}}},
        {"blanks trimmed outside quotes, kept inside",
         " email , name \n ann@x.test ,\"  Ann \"\n",
         {"email", "name"},
         {{2, {"ann@x.test", "  Ann "}}}},
        {"short and long rows, blank lines",
         "email,name\n\nann@x.test\nbob@x.test,Bob,extra\n\n",
         {"email", "name"},
         {{3, {"ann@x.test", ""}}, {4, {"bob@x.test", "Bob"}}}},
        {"a comma in the header wins over semicolons",
         "email,\"a;b\"\nann@x.test,1\n",
         {"email", "a;b"},
         {{2, {"ann@x.test", "1"}}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Result<MergeList> result = ReadMergeCsv(test.text);
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->columns, test.columns);
        EXPECT_EQ(RowsOf(*result), test.rows);
        EXPECT_TRUE(result->problems.empty());
    }
}

TEST(MergeCsv, RowsThatCannotBeSentAreNamedWithTheirLine) {
    const Result<MergeList> result = ReadMergeCsv(
        "name,email\nAnn,ann@x.test\nNobody,\nBroken,not-an-address\nAgain,ANN@X.test\n"
        "Bad,\"c@x.test\r\nRCPT TO:<d@x.test>\"\nBob,bob@x.test\n");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->rows.size(), 2u);
    EXPECT_EQ(result->rows[1].address, "bob@x.test");
    EXPECT_EQ(result->rows[1].line, 8u);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {3, "no address"},
        {4, "\"not-an-address\" is not a valid address"},
        {5, "ANN@X.test is already on line 2"},
        {6, "\"c@x.test\r\nRCPT TO:<d@x.test>\" is not a valid address"},
    };
    ASSERT_EQ(result->problems.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result->problems[i].line, expected[i].first);
        EXPECT_EQ(result->problems[i].text, expected[i].second);
    }
}

TEST(MergeCsv, ListsWithoutAnAddressColumnOrWithATwiceNamedOneAreRefused) {
    for (const char* text : {"", "\n\n", "name,company\nAnn,X\n", "email,name,Name\nann@x.test,a,b\n"}) {
        const Result<MergeList> result = ReadMergeCsv(text);
        ASSERT_FALSE(result) << text;
        EXPECT_FALSE(result.error().text.empty()) << text;
    }
}

TEST(MergeCsv, ValuesByColumnNameInAnyLetterCase) {
    const Result<MergeList> result = ReadMergeCsv("Email,First_Name\nann@x.test,Ann\n");
    ASSERT_TRUE(result);
    const MergeList& list = *result;
    EXPECT_EQ(list.Value(list.rows[0], "first_name"), std::optional<std::string_view>("Ann"));
    EXPECT_EQ(list.Value(list.rows[0], " FIRST_NAME "), std::optional<std::string_view>("Ann"));
    EXPECT_EQ(list.Value(list.rows[0], "company"), std::nullopt);
}

TEST(MergeListFile, VCardsAndRecipientFilesGiveNameAndEmail) {
    test::TempDir dir;
    const std::string cards = dir.Write("book.vcf",
                                        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Smith\r\nEMAIL:ann@x.test\r\n"
                                        "EMAIL:ann@work.test\r\nEND:VCARD\r\n");
    const std::string lines = dir.Write("list.txt", "Bob,bob@x.test\r\ncarl@x.test\r\n");
    const std::string csv = dir.Write("list.csv", "email\ndora@x.test\n");
    const std::string binary = dir.Write("list.dat", std::string("email\n\0\n", 8));

    Result<MergeList> book = LoadMergeList(cards);
    ASSERT_TRUE(book) << book.error().text;
    EXPECT_EQ(book->columns, (std::vector<std::string>{"name", "email"}));
    EXPECT_EQ(RowsOf(*book), (std::vector<Row>{{1, {"Ann Smith", "ann@x.test"}}, {2, {"Ann Smith", "ann@work.test"}}}));
    Result<MergeList> file = LoadMergeList(lines);
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(RowsOf(*file), (std::vector<Row>{{1, {"Bob", "bob@x.test"}}, {2, {"", "carl@x.test"}}}));
    Result<MergeList> table = LoadMergeList(csv);
    ASSERT_TRUE(table) << table.error().text;
    EXPECT_EQ(table->rows.size(), 1u);

    for (const std::string& path : {binary, dir.File("missing.csv")}) {
        const Result<MergeList> failed = LoadMergeList(path);
        EXPECT_FALSE(failed);
        EXPECT_NE(failed.error().text.find(path), std::string::npos) << failed.error().text;
    }
}

}  // namespace
}  // namespace quillpost
