#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "platform/build_info.h"
#include "platform/console.h"

namespace {

struct Command {
    std::string_view name;
    std::string_view summary;  // what --help says it does
    int (*run)(int argc, char** argv);
};

// Each command once: the list that --help prints and what runs it.
constexpr Command kCommands[] = {
    {"compose", "write an HTML page or a text file as a mail message (.eml)", quillpost::cli::RunCompose},
    {"check", "report the references, charset and size of an HTML page's message", quillpost::cli::RunCheck},
    {"send", "send an HTML page or a text file over SMTP", quillpost::cli::RunSend},
    {"test-server", "check that an SMTP server takes the connection and the login", quillpost::cli::RunTestServer},
    {"suppress", "add addresses to a suppression list (never sent to)", quillpost::cli::RunSuppress},
    {"sign-in", "sign a mailbox in with its provider (OAuth 2.0) for --oauth", quillpost::cli::RunSignIn},
};

void PrintHelp(std::FILE* out) {
    std::fputs(
        "Usage: quillpost-cli COMMAND [OPTIONS]\n"
        "\n"
        "Commands:\n",
        out);
    // The summaries line up after the names, at least two blanks from each.
    for (const Command& command : kCommands) {
        const int blanks = command.name.size() < 8 ? static_cast<int>(10 - command.name.size()) : 2;
        std::fprintf(out, "  %.*s%*s%.*s\n", static_cast<int>(command.name.size()), command.name.data(), blanks, "",
                     static_cast<int>(command.summary.size()), command.summary.data());
    }
    std::fputs(
        "\n"
        "  quillpost-cli COMMAND --help   describes the options of a command\n"
        "  quillpost-cli --version        prints the version\n",
        out);
}

}  // namespace

int main(int argcGiven, char** argvGiven) {
    // UTF-8 from here on, whatever the system's code page.
    std::vector<std::string> arguments = quillpost::ProgramArguments(argcGiven, argvGiven);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = pointers.data();
    if (argc < 2) {
        PrintHelp(stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        PrintHelp(stdout);
        return 0;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::printf("quillpost-cli %s\n", quillpost::ProgramVersion());
        return 0;
    }
    for (const Command& known : kCommands)
        if (known.name == command) return known.run(argc - 2, argv + 2);
    std::fprintf(stderr, "quillpost-cli: unknown command '%s'\n", command);
    PrintHelp(stderr);
    return 2;
}
