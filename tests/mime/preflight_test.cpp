#include "mime/preflight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::TempDir;

const std::string kPage =
    "<p style=\"background:url(img/bg.png)\"><img src=\"img/a.gif\" srcset=\"img/a.gif 1x, gone.png 2x\">"
    "<img src=\"https://example.com/r.png\"><img src=\"data:image/gif;base64,R0lG\"><img src=\"img\">"
    "<link rel=stylesheet href=\"css/s.css\"><img src=\"img/a.gif\">";

void WritePage(const TempDir& dir) {
    dir.Write("img/bg.png", "PNG-bytes");
    dir.Write("img/a.gif", "GIF");
    dir.Write("css/s.css", "p{background:url(../img/missing.png)}");
    dir.Write("page.html", kPage);
}

// Every reference of the page in reading order, each with what becomes of it.
TEST(Preflight, ReportsEveryReference) {
    TempDir dir;
    WritePage(dir);
    MessageDraft spec;
    spec.sourcePath = dir.File("page.html");
    spec.attachments = {dir.Write("note.txt", "hello")};
    const Result<PreflightReport, MessageFailureCause> report = CheckPage(spec);
    ASSERT_TRUE(report) << report.error().text;
    std::vector<std::string> lines;
    for (const PreflightReference& reference : report->references) {
        std::string line = reference.found.where + " " + reference.found.value + ": ";
        switch (reference.found.outcome) {
            case ReferenceOutcome::Embedded:
                line += reference.partName + " " + std::to_string(reference.size) + " " + reference.contentType;
                break;
            case ReferenceOutcome::Remote: line += "remote"; break;
            case ReferenceOutcome::Missing: line += "missing"; break;
            case ReferenceOutcome::NotLocal: line += "not local"; break;
            default: line += reference.problem; break;
        }
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "style attribute url() img/bg.png: bg.png 9 image/png",
        "img src img/a.gif: a.gif 3 image/gif",
        "img srcset img/a.gif: srcset left out, src is shown",
        "img srcset gone.png: srcset left out, src is shown",
        "img src https://example.com/r.png: remote",
        "img src data:image/gif;base64,R0lG: not local",
        "img src img: names a folder",
        "link href css/s.css: s.css 37 text/css",
        "img src img/a.gif: a.gif 3 image/gif",
        "css/s.css url() ../img/missing.png: missing",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(report->MissingLocalFile());
    EXPECT_EQ(report->charset, "iso-8859-1");
    EXPECT_FALSE(report->charsetDeclared);
    EXPECT_EQ(report->embeddedParts, 2u);  // a.gif and s.css; bg.png is in the style attribute
    EXPECT_EQ(report->attachments, 1u);
    EXPECT_GT(report->messageSize, kPage.size());
    // Nothing is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.eml")));
}

TEST(CheckCommand, ExitStatus) {
    TempDir dir;
    WritePage(dir);
    dir.Write("fine.html", "<p>Caf\xC3\xA9</p><img src=img/a.gif>");
    dir.Write("extras.html",
              "\xEF\xBB\xBF<img src=img/a.gif?v=2><script src=app.js></script><script src=app.js></script>");
    dir.Write("app.js", "alert(1)");
    dir.Write("windows.html", "<p>\x93Hi\x94</p>");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;  // a piece of what it prints
    } cases[] = {
        {{"--source", dir.File("fine.html")}, 0, "Charset: utf-8 (not declared; the page is UTF-8)\n"},
        {{"--source", dir.File("fine.html")},
         0,
         "  embedded        img src                img/a.gif -> a.gif, 3 bytes, image/gif\n"},
        {{"--source", dir.File("page.html")},
         1,
         "  missing         css/s.css url()        ../img/missing.png (no file "},
        {{"--source", dir.File("gone.html")}, 1, "Failed to create email."},
        {{"--text", "--source", dir.File("fine.html")}, 2, "check reads an HTML page"},
        {{"--source", dir.File("extras.html")},
         0,
         "img src                img/a.gif?v=2 -> a.gif, 3 bytes, image/gif (?v=2 left out)\n"},
        {{"--source", dir.File("extras.html")}, 0, "Warning: 1 script is embedded."},
        {{"--source", dir.File("extras.html")}, 0, "Charset: utf-8 (byte order mark)\n"},
        {{"--no-scripts", "--source", dir.File("extras.html")},
         0,
         "  left out        script src             app.js: scripts are left out of the message\n"},
        {{"--source", dir.File("windows.html")},
         0,
         "Charset: windows-1252 (not declared; the page has Windows-1252 letters)\n"},
        {{}, 2, "--source is required"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {QUILLPOST_CLI_PATH, "check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProgramResult result = test::RunProgram(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
}

// A name with a line end or a terminal escape stays on its own line, escaped.
TEST(CheckCommand, NamesCannotFakeReportLines) {
    TempDir dir;
    const std::string folder = "fake\nCharset: none\n/";
    std::error_code error;
    std::filesystem::create_directories(dir.Path() / folder, error);
    if (error) GTEST_SKIP() << "this system takes no line end in a file name";
    // The page's own line ends become CR LF on reading.
    dir.Write(folder + "two\r\nlines.png", "PNG");
    const std::string page = dir.Write(folder + "page\x1B[2K.html",
                                       "<img src=\"two\nlines.png\"><img src=\"gone\x1B[2K\n  embedded x.png\">");
    const test::ProgramResult result = test::RunProgram({QUILLPOST_CLI_PATH, "check", "--source", page});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < result.output.size(); start = end + 1) {
        end = result.output.find('\n', start);
        if (end == std::string::npos) end = result.output.size();
        lines.push_back(result.output.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 6u) << result.output;
    EXPECT_EQ(lines[0], "Page: " + EscapeControlCharacters(page));
    EXPECT_NE(lines[0].find("/fake\\x0ACharset: none\\x0A/page\\x1B[2K.html"), std::string::npos);
    EXPECT_EQ(lines[3],
              "  embedded        img src                two\\x0D\\x0Alines.png -> two\\x0D\\x0Alines.png, 3 bytes, "
              "image/png");
    EXPECT_EQ(
        lines[4].rfind("  missing         img src                gone\\x1B[2K\\x0D\\x0A  embedded x.png (no file ", 0),
        0u)
        << lines[4];
    EXPECT_EQ(lines[5].rfind("Message: ", 0), 0u);
    for (const std::string& line : lines) EXPECT_FALSE(HasControlCharacter(line)) << line;
}

}  // namespace
}  // namespace quillpost
