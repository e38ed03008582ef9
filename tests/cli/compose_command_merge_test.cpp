#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::ReadFileBytes;

test::ProgramResult Cli(std::vector<std::string> args, const test::TempDir& dir) {
    args.insert(args.begin(), QUILLPOST_CLI);
    return test::RunProgram(args, {dir.Path().string(), true});
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One file a row, less the rows the suppression lists name and the rows that
// are no address (told with their line); each file names its own recipient.
TEST(ComposeMerge, WritesOneMessageARowLessSuppressedAndInvalidRows) {
    const test::TempDir dir;
    dir.Write("page.html", "<p>Dear {{name}}</p>");
    dir.Write("list.csv",
              "name;E-Mail\nAnn;ann@example.org\nBob;BOB@example.org\nNo one;nobody\nCarl;carl@example.org\n");
    dir.Write("unsubscribed.txt", "bob@example.org\n");
    const test::ProgramResult run =
        Cli({"compose", "--source", "page.html", "--from", "me@example.org", "--merge", "list.csv", "--suppress",
             "unsubscribed.txt", "--unsubscribe-url", "https://example.org/u?e={{email}}", "--precedence-bulk",
             "--header", "X-Campaign: spring", "--output-folder", "out"},
            dir);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "quillpost-cli compose: list.csv, line 4: \"nobody\" is not a valid address; not sent.\n");
    EXPECT_EQ(run.output, "2 messages written to out\n");
    ASSERT_EQ(FilesIn(dir.File("out")),
              (std::vector<std::string>{"0001-ann@example.org.eml", "0002-carl@example.org.eml"}));
    const std::string carl = ReadFileBytes(dir.File("out/0002-carl@example.org.eml"));
    EXPECT_NE(carl.find("\r\nTo: Carl <carl@example.org>\r\n"), std::string::npos);
    EXPECT_NE(carl.find("\r\nList-Unsubscribe: <https://example.org/u?e=carl%40example.org>\r\n"
                        "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n"),
              std::string::npos);
    EXPECT_NE(carl.find("\r\nPrecedence: bulk\r\nX-Campaign: spring\r\n"), std::string::npos);
}

// Nothing is written when the message uses a field the list lacks, or a
// suppression list cannot be read; mistakes of use are told before anything.
TEST(ComposeMerge, RefusesBeforeWritingAnything) {
    const test::TempDir dir;
    dir.Write("page.html", "<p>Dear {{name}} of {{city}}</p>");
    dir.Write("list.csv", "email,name\nann@example.org,Ann\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errorStart;
    };
    const std::vector<std::string> base = {"compose", "--source", "page.html", "--merge", "list.csv"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (const Case& c : std::vector<Case>{
             {with({"--output-folder", "out"}), 1,
              "quillpost-cli compose: The message uses the field {{city}}, which the list has no column for. "
              "The list's columns: email, name. Nothing was written.\n"},
             {with({"--subject", "x", "--output-folder", "out", "--suppress", "missing.txt"}), 1,
              "quillpost-cli compose: The suppression list"},
             {with({"--output", "one.eml"}), 2, "quillpost-cli compose: --merge writes one file a row"},
             {with({"--to", "x@example.org", "--output-folder", "out"}), 2,
              "quillpost-cli compose: --merge sends each row its own message"},
             {with({}), 2, "quillpost-cli compose: --merge needs --output-folder"},
             {{"compose", "--source", "page.html", "--output-folder", "out"},
              2,
              "quillpost-cli compose: --output-folder is for --merge"},
             {{"compose", "--source", "page.html", "--unsubscribe-url", "https://e.org/?{{email}}", "--output",
               "a.eml"},
              2,
              "quillpost-cli compose: the unsubscribe link or address holds merge fields"},
             {{"compose", "--source", "page.html", "--header", "Subject: hi", "--output", "a.eml"},
              2,
              "quillpost-cli compose: The header Subject is written by the program itself"},
             {{"compose", "--source", "page.html", "--unsubscribe-url", "ftp://e.org/", "--output", "a.eml"},
              2,
              "quillpost-cli compose: The unsubscribe URL must begin with https://"},
         }) {
        const test::ProgramResult run = Cli(c.args, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ(run.errors.substr(0, c.errorStart.size()), c.errorStart);
        EXPECT_TRUE(FilesIn(dir.File("out")).empty());
        EXPECT_FALSE(std::filesystem::exists(dir.File("a.eml")));
    }
}

// The check names the fields it found against the list's columns and rows,
// and fails on a field no column fills.
TEST(ComposeMerge, CheckListsFieldsAndColumns) {
    const test::TempDir dir;
    dir.Write("page.html", "<p>Dear {{name}}</p>");
    dir.Write("list.csv", "email,name\nann@example.org,Ann\nbroken,B\n");
    test::ProgramResult run =
        Cli({"check", "--source", "page.html", "--subject", "For {{company}}", "--merge", "list.csv"}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Merge fields: {{company}}, {{name}}\nMerge list: list.csv: 1 recipient\n"
                              "  columns: email, name\n  line 3: \"broken\" is not a valid address; not sent\n"
                              "The message uses the field {{company}}, which the list has no column for."),
              std::string::npos)
        << run.output;
    run = Cli({"check", "--source", "page.html", "--merge", "list.csv"}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    run = Cli({"check", "--source", "page.html"}, dir);
    EXPECT_NE(run.output.find("\nMerge fields: {{name}}\n"), std::string::npos) << run.output;
}

// Addresses go on the suppression list once, lower-cased, from the command
// line and from files; what is no address is named and left out.
TEST(ComposeMerge, SuppressAddsFromAddressesAndFiles) {
    const test::TempDir dir;
    dir.Write("bounces.csv", "Name,Email\nX,Ann@Example.org\nY,carl@example.org\n");
    dir.Write("more.txt", "dave@example.org\nEve, eve@example.org\n");
    test::ProgramResult run = Cli({"suppress", "--list", "suppressed.txt", "--add", "ann@example.org", "--add",
                                   "not an address", "--from-file", "bounces.csv", "--from-file", "more.txt"},
                                  dir);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "4 added, 1 already on the list\n");
    EXPECT_EQ(run.errors, "quillpost-cli suppress: \"not an address\" is not an address; not added\n");
    const std::string list = ReadFileBytes(dir.File("suppressed.txt"));
    for (const char* address : {"ann@example.org", "carl@example.org", "dave@example.org", "eve@example.org"})
        EXPECT_NE(list.find(address), std::string::npos) << address;
    run = Cli({"suppress", "--list", "suppressed.txt", "--from-file", "gone.csv"}, dir);
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace quillpost
