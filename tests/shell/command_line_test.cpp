/*
 * Checks how command lines are built for Windows, mostly by splitting them again. A small splitter
 * follows the documented Windows rules and is first tested alone on known examples; the quoting
 * and browser-command tests then use it to show that an argument comes back as one piece with
 * nothing changed. Exact strings are compared too, since the splitter cannot tell two spellings of
 * the same arguments apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace quillpost {
namespace {

// How a Windows program's start-up code splits its command line into
// arguments (the rules of CommandLineToArgvW for the arguments after the first).
std::vector<std::string> SplitLikeWindows(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        std::string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
            // Backslashes are counted first because their meaning depends on what follows the run:
            // they are halved only in front of a quote.
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') ++backslashes, ++at;
            if (at < line.size() && line[at] == '"') {
                argument.append(backslashes / 2, '\\');
                // An odd count leaves one backslash to escape the quote, which becomes text; after
                // an even count the quote opens or closes a quoted part. Three backslashes and a
                // quote give one backslash and a quote character.
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(backslashes, '\\');
                // Takes one ordinary character, unless the run of backslashes was ended by an
                // unquoted blank, which ends the argument and is left for the outer loop.
                if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) argument += line[at++];
            }
        }
        // Added even when empty, so that a pair of quotes alone counts as an argument.
        arguments.push_back(argument);
    }
    return arguments;
}

TEST(CommandLine, TheSplitterFollowsTheDocumentedExamples) {
    EXPECT_EQ(SplitLikeWindows(R"("a b c" d e)"), (std::vector<std::string>{"a b c", "d", "e"}));
    EXPECT_EQ(SplitLikeWindows(R"("ab\"c" "\\" d)"), (std::vector<std::string>{"ab\"c", "\\", "d"}));
    EXPECT_EQ(SplitLikeWindows(R"(a\\\b d"e f"g h)"), (std::vector<std::string>{R"(a\\\b)", "de fg", "h"}));
    EXPECT_EQ(SplitLikeWindows(R"(a\\\"b c d)"), (std::vector<std::string>{R"(a\"b)", "c", "d"}));
    EXPECT_EQ(SplitLikeWindows(R"(a\\\\"b c" d e)"), (std::vector<std::string>{R"(a\\b c)", "d", "e"}));
}

TEST(CommandLine, AQuotedArgumentComesBackWholeAndUnchanged) {
    const struct {
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"C:\\My Files\\page.htm", R"("C:\My Files\page.htm")"},
        {"C:\\folder\\", R"("C:\folder\\")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\\"b", R"("a\\\"b")"},
        {"mailto:?subject=Quillpost - very COOL application!!!&body=x y",
         R"("mailto:?subject=Quillpost - very COOL application!!!&body=x y")"},
        {"\" & calc.exe & \"", R"("\" & calc.exe & \"")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedCommandArgument(c.argument), c.quoted) << c.argument;
        // A program name goes first because Windows splits the first argument by other rules. Only
        // backslashes before a quote are doubled: one backslash and a quote are written as three
        // backslashes and a quote, read back as a pair plus an escaped quote.
        EXPECT_EQ(SplitLikeWindows("program " + QuotedCommandArgument(c.argument)),
                  (std::vector<std::string>{"program", c.argument}))
            << c.argument;
    }
}

TEST(CommandLine, ExplorerSelectsTheFileAsOneArgument) {
    EXPECT_EQ(ExplorerSelectParameters("C:\\Users\\ann\\My Mail\\spring.eml"),
              R"(/select,"C:\Users\ann\My Mail\spring.eml")");
    // A trailing separator would escape the closing quote.
    EXPECT_EQ(ExplorerSelectParameters("C:\\Users\\ann\\Mail\\"), R"(/select,"C:\Users\ann\Mail")");
    // Nothing that could end the argument early or start another.
    for (const char* path : {"", "C:\\", "C:\\a\" /root,\"C:\\Windows", "C:\\a\nb", "C:\\a\tb"}) {
        // The drive root is refused and not trimmed like the folder above: without its separator,
        // C: means the current folder of that drive.
        EXPECT_EQ(ExplorerSelectParameters(path), std::nullopt) << path;
    }
}

TEST(CommandLine, TheWebPageCommandGetsTheTargetInPlaceOfItsPlaceholder) {
    const std::string target = "mailto:?subject=Quillpost - very COOL&body=Download from https://q.example/";
    const std::string quoted = QuotedCommandArgument(target);
    const struct {
        const char* command;
        std::string expected;
    } cases[] = {
        // Cut at the quoted placeholder's first quote: what follows it is dropped.
        {R"("C:\Program Files\Browser\browser.exe" -osint -url "%1" --flag)",
         R"("C:\Program Files\Browser\browser.exe" -osint -url  )" + quoted},
        {R"(C:\Browser\browser.exe %1)", R"(C:\Browser\browser.exe  )" + quoted},
        {R"("C:\Browser\browser.exe")", R"("C:\Browser\browser.exe" )" + quoted},
    };
    for (const auto& c : cases) {
        // The part before the placeholder keeps its own space and another is added before the
        // target, hence two spaces in the first two rows and one in the last.
        const std::string line = OpenCommandWithTarget(c.command, target);
        EXPECT_EQ(line, c.expected) << c.command;
        EXPECT_EQ(SplitLikeWindows(line).back(), target) << c.command;
    }
}

}  // namespace
}  // namespace quillpost
