#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mime/base64.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::ReadFileBytes;

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs quillpost-cli compose with the arguments in the given folder.
CliRun Compose(std::vector<std::string> args, const std::string& folder) {
    args.insert(args.begin(), {QUILLPOST_CLI, "compose"});
    const test::ProgramResult result = test::RunProgram(args, {folder, true});
    return {result.exitCode, result.output, result.errors};
}

// The error text with the cause as its second line.
std::string ErrorText(const std::string& cause) {
    return "Failed to create email.\n" + cause + "\n\nTo get help, please contact <support@quillpost.example>.\n";
}

TEST(ComposeCommand, HelpDescribesEveryOption) {
    const test::TempDir dir;
    const CliRun run = Compose({"--help"}, dir.Path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    for (const char* option :
         {"--text", "--text-alternative", "--no-scripts", "--source FILE", "--attach FILE", "--subject TEXT",
          "--from TEXT", "--to TEXT", "--cc TEXT", "--skip-invalid", "--output FILE", "--strict", "--help"}) {
        EXPECT_NE(run.out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
}

// Local references that name no file: a warning with a count and the first
// three, the message still written; with --strict, exit 1 and no file.
TEST(ComposeCommand, WarnsOfReferencesThatNameNoFile) {
    const test::TempDir dir;
    dir.Write("a.png", "PNG");
    dir.Write("page.html",
              "<img src=gone1.png><img src=a.png><img src=gone2.png><td background=gone1.png>"
              "<img src=gone3.png><img src='my gone.png'><script src=app.js></script>");
    dir.Write("fine.html", "<img src=a.png?v=2>");
    const std::string warning =
        "quillpost-cli compose: 5 local references name no file and stay as written, so readers show nothing "
        "there: gone1.png, gone2.png, gone3.png and 2 more. quillpost-cli check --source page.html lists every "
        "reference.\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        bool written;
    } cases[] = {
        {{"--source", "page.html"}, 0, warning, true},
        {{"--source", "page.html", "--strict"}, 1, warning, false},
        {{"--source", "fine.html", "--strict"}, 0, "", true},
        {{"--text", "--no-scripts", "--source", "fine.html"}, 2, "", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.File("out.eml"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", "out.eml"});
        const CliRun run = Compose(args, dir.Path().string());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode != 2) {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(std::filesystem::exists(dir.File("out.eml")), c.written) << run.err;
    }
}

// --no-scripts leaves out the <script> elements with a local src and their files.
TEST(ComposeCommand, NoScripts) {
    const test::TempDir dir;
    dir.Write("app.js", "alert(1)");
    dir.Write("page.html", "<p>Hi</p><script src=\"app.js\"></script><script>var a;</script>");
    for (const bool noScripts : {false, true}) {
        std::vector<std::string> args = {"--source", "page.html", "--output", "out.eml"};
        if (noScripts) args.push_back("--no-scripts");
        const CliRun run = Compose(args, dir.Path().string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string message = ReadFileBytes(dir.File("out.eml"));
        EXPECT_EQ(message.find("name=\"app.js\"") != std::string::npos, !noScripts);
        const std::string page = noScripts ? "<p>Hi</p><script>var a;</script>" : "<p>Hi</p><script src=\"cid:";
        EXPECT_NE(message.find(Base64Encode(page).substr(0, page.size() / 3 * 4)), std::string::npos) << noScripts;
    }
}

TEST(ComposeCommand, WritesTextMessageFromRelativePaths) {
    const test::TempDir dir;
    dir.Write("body.txt", "Hello\nWorld");
    dir.Write("files/report.pdf", "%PDF");
    const CliRun run = Compose(
        {"--text", "--source", "body.txt", "--attach=files/report.pdf", "--subject", "Status",
         "--from=Ann <ann@example.org>", "--to", "bob@example.org", "--cc", "carl@example.org", "--output", "out.eml"},
        dir.Path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string message = ReadFileBytes(dir.File("out.eml"));
    for (const std::string& expected : std::vector<std::string>{
             "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nCc: carl@example.org\r\n"
             "Subject: Status\r\nDate: ",
             "Content-Type: multipart/mixed;\r\n",
             "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Encode("Hello\r\nWorld") +
                 "\r\n\r\n",
             "Content-Type: application/pdf;\r\n\tname=\"report.pdf\"\r\n", Base64Encode("%PDF") + "\r\n\r\n"}) {
        EXPECT_NE(message.find(expected), std::string::npos) << expected;
    }
}

// The lines Create Email writes for the same fields and option.
TEST(ComposeCommand, ToAndCcAsAddressLists) {
    const test::TempDir dir;
    dir.Write("body.txt", "x");
    for (const bool skipInvalid : {false, true}) {
        std::vector<std::string> args = {"--text",
                                         "--source",
                                         "body.txt",
                                         "--to",
                                         "a@x.test; Bob Lee <B@x.test>;broken; spaces in@x.test",
                                         "--cc",
                                         "A@X.TEST; c@x.test",
                                         "--output",
                                         "out.eml"};
        if (skipInvalid) args.push_back("--skip-invalid");
        const CliRun run = Compose(args, dir.Path().string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string message = ReadFileBytes(dir.File("out.eml"));
        const std::string expected = std::string("\r\nTo: a@x.test, Bob Lee <b@x.test>") +
                                     (skipInvalid ? "" : ", broken") + "\r\nCc: c@x.test\r\nSubject: ";
        EXPECT_NE(message.find(expected), std::string::npos) << message.substr(0, 200);
    }
}

TEST(ComposeCommand, WritesHtmlMessageFromRelativePaths) {
    // The page's references are relative to the page, the options to the current folder.
    const test::TempDir dir;
    dir.Write("site/page.html", "<html><body><img src=\"img/logo.png\"><img src='img/logo.png'></body></html>");
    dir.Write("site/img/logo.png", "PNGDATA");
    dir.Write("notes.txt", "notes");
    const CliRun run =
        Compose({"--source", "site/page.html", "--attach", "notes.txt", "--output", "out.eml"}, dir.Path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("site/out.eml")));
    const std::string message = ReadFileBytes(dir.File("out.eml"));
    EXPECT_NE(message.find("Content-Type: multipart/mixed;\r\n"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: multipart/related;\r\n"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: image/png;\r\n\tname=\"logo.png\"\r\n"), std::string::npos);
    EXPECT_NE(message.find(Base64Encode("PNGDATA") + "\r\n\r\n"), std::string::npos);
    EXPECT_NE(message.find("\tfilename=\"notes.txt\"\r\n\r\n" + Base64Encode("notes")), std::string::npos);
    // One related part for the picture referenced twice.
    EXPECT_EQ(message.find("\tname=\"logo.png\""), message.rfind("\tname=\"logo.png\""));
}

TEST(ComposeCommand, TextAlternativeOnRequest) {
    const test::TempDir dir;
    dir.Write("page.html", "<p>Hello <b>there</b></p>");
    for (const bool alternative : {false, true}) {
        std::vector<std::string> args = {"--source", "page.html", "--output", "out.eml"};
        if (alternative) args.push_back("--text-alternative");
        const CliRun run = Compose(args, dir.Path().string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string message = ReadFileBytes(dir.File("out.eml"));
        EXPECT_EQ(message.find("Content-Type: multipart/alternative;") != std::string::npos, alternative);
        EXPECT_EQ(message.find(Base64Encode("Hello there\r\n")) != std::string::npos, alternative);
    }
}

TEST(ComposeCommand, FailureExitsOneWithTheErrorText) {
    const test::TempDir dir;
    dir.Write("out.eml", "earlier");
    const CliRun missing = Compose({"--text", "--source", "missing.txt", "--output", "out.eml"}, dir.Path().string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, ErrorText("The file " + dir.File("missing.txt") + " does not exist."));
    EXPECT_EQ(missing.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.eml")));

    dir.Write("body.txt", "x");
    const CliRun unwritable =
        Compose({"--text", "--source", "body.txt", "--output", "none/out.eml"}, dir.Path().string());
    EXPECT_EQ(unwritable.exitCode, 1);
    // The folder as the system writes it, with its own separator at the end.
    const std::string folder = test::TextOf(test::PathOf(dir.File("none")) / "");
    EXPECT_EQ(unwritable.err, ErrorText("The folder " + folder + " cannot be written to."));
}

TEST(ComposeCommand, UsageErrorsExitTwo) {
    const test::TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--source", "a.html"},
        {"--output", "out.eml"},
        {"--source", "a.html", "--output"},
        {"--source", "a.html", "--output", ""},
        {"--source", "a.html", "--output", "out.eml", "--bcc", "x@example.org"},
        {"--source", "a.html", "--output", "out.eml", "stray"},
        {"--source", "a.html", "--output", "out.eml", "--to", "a@example.org", "--to=b@example.org"},
        {"--source", "a.html", "--source", "b.html", "--output", "out.eml"},
        {"--source", "a.html", "--output", "out.eml", "--output", "other.eml"},
        {"--output", "out.eml", "--source"},
        {"--text", "--text-alternative", "--source", "a.txt", "--output", "out.eml"},
    };
    for (const auto& args : cases) {
        const CliRun run = Compose(args, dir.Path().string());
        std::string joined;
        for (const std::string& arg : args) joined += arg + " ";
        EXPECT_EQ(run.exitCode, 2) << joined;
        EXPECT_EQ(run.err.rfind("quillpost-cli compose: ", 0), 0u) << joined << run.err;
        EXPECT_NE(run.err.find("Usage: quillpost-cli compose "), std::string::npos) << joined;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ComposeCommand, ShowsProgressOnATerminal) {
    const test::TempDir dir;
    dir.Write("body.txt", "x");
    dir.Write("a.txt", "a");
    std::vector<std::string> args = {QUILLPOST_CLI,        "compose",  "--text",          "--source",
                                     dir.File("body.txt"), "--attach", dir.File("a.txt"), "--output",
                                     dir.File("out.eml")};
    const test::ProgramResult run = test::RunOnTerminal(args);
    const std::string& shown = run.output;
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_NE(shown.find("] 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[....."), std::string::npos) << shown;
    EXPECT_TRUE(std::filesystem::exists(dir.File("out.eml")));
}

TEST(ComposeCommand, NoProgressWhenNotATerminal) {
    const test::TempDir dir;
    dir.Write("body.txt", "x");
    const CliRun run = Compose({"--text", "--source", "body.txt", "--output", "out.eml"}, dir.Path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quillpost
