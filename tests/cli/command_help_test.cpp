#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

test::ProgramResult Cli(std::vector<std::string> args, const std::string& folder) {
    args.insert(args.begin(), QUILLPOST_CLI);
    return test::RunProgram(args, {folder, true});
}

// The commands that quillpost-cli --help lists, as the manual page check reads them.
std::vector<std::string> ListedCommands(const std::string& help) {
    std::vector<std::string> commands;
    std::istringstream lines(help.substr(help.find("Commands:\n")));
    std::string line;
    std::getline(lines, line);
    const std::regex entry("  ([a-z][a-z-]*)  .*");
    std::smatch match;
    while (std::getline(lines, line) && !line.empty())
        if (std::regex_match(line, match, entry)) commands.push_back(match[1]);
    return commands;
}

// Each command's --help begins with the usage lines that its usage errors
// print, and every option it names is one the command takes: another
// command's option is named after that command ("send --suppress").
TEST(CommandHelp, NamesOnlyOptionsTheCommandTakesAndItsUsageErrorsShowItsUsage) {
    const test::TempDir dir;
    const test::ProgramResult overview = Cli({"--help"}, dir.Path().string());
    ASSERT_EQ(overview.exitCode, 0);
    const std::vector<std::string> commands = ListedCommands(overview.output);
    ASSERT_EQ(commands, (std::vector<std::string>{"compose", "check", "send", "test-server", "suppress", "sign-in"}));
    const std::set<std::string> commandNames(commands.begin(), commands.end());
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const test::ProgramResult help = Cli({command, "--help"}, dir.Path().string());
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.errors, "");
        const std::string usage = help.output.substr(0, help.output.find("\n\n") + 1);
        ASSERT_TRUE(usage.starts_with("Usage: quillpost-cli " + command + " ")) << help.output;

        const test::ProgramResult wrong = Cli({command, "--no-such-option"}, dir.Path().string());
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_EQ(wrong.errors, "quillpost-cli " + command + ": unknown option --no-such-option\n" + usage);

        std::set<std::string> named;
        const std::regex option("([a-z-]*) ?(--[a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
             it != std::sregex_iterator(); ++it) {
            const std::string before = (*it)[1], name = (*it)[2];
            if ((commandNames.count(before) && before != command) || name == "--option") continue;
            named.insert(name);
        }
        EXPECT_TRUE(named.count("--source") || named.count("--list") || named.count("--server") ||
                    named.count("--user"));
        for (const std::string& name : named) {
            const test::ProgramResult given = Cli({command, name}, dir.Path().string());
            EXPECT_EQ(given.errors.find("unknown option " + name), std::string::npos) << name;
        }
    }
}

}  // namespace
}  // namespace quillpost
