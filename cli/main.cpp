#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/build_info.h"
#include "platform/console.h"

namespace {

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: quillpost-cli COMMAND [OPTIONS]\n"
                 "\n"
                 "Commands:\n"
                 "  compose   write an HTML page or a text file as a mail message (.eml)\n"
                 "  check     report the references, charset and size of an HTML page's message\n"
                 "  send      send an HTML page or a text file over SMTP\n"
                 "  test-server  check that an SMTP server takes the connection and the login\n"
                 "  suppress  add addresses to a suppression list (never sent to)\n"
                 "  sign-in   sign a mailbox in with its provider (OAuth 2.0) for --oauth\n"
                 "\n"
                 "  quillpost-cli COMMAND --help   describes the options of a command\n"
                 "  quillpost-cli --version        prints the version\n");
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
    if (std::strcmp(command, "compose") == 0) return quillpost::cli::RunCompose(argc - 2, argv + 2);
    if (std::strcmp(command, "check") == 0) return quillpost::cli::RunCheck(argc - 2, argv + 2);
    if (std::strcmp(command, "send") == 0) return quillpost::cli::RunSend(argc - 2, argv + 2);
    if (std::strcmp(command, "test-server") == 0) return quillpost::cli::RunTestServer(argc - 2, argv + 2);
    if (std::strcmp(command, "suppress") == 0) return quillpost::cli::RunSuppress(argc - 2, argv + 2);
    if (std::strcmp(command, "sign-in") == 0) return quillpost::cli::RunSignIn(argc - 2, argv + 2);
    std::fprintf(stderr, "quillpost-cli: unknown command '%s'\n", command);
    PrintHelp(stderr);
    return 2;
}
