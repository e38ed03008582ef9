#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/message_options.h"
#include "delivery/suppression_list.h"
#include "recipients/merge_selection.h"
#include "delivery/suppression_list.h"
#include "platform/path.h"

namespace quillpost::cli {
namespace {

constexpr const char* kSuppressUsage =
    "Usage: quillpost-cli suppress --list FILE [--add ADDRESS]... [--from-file FILE]...\n";

const CommandHelp& Help() {
    static const CommandHelp help{"suppress",
                                  kSuppressUsage,
                                  {"\nAdds addresses to a suppression list: people who unsubscribed or whose mail\n"
                                   "bounced. send --suppress FILE (and the window's Mail merge) never writes to an\n"
                                   "address on it. The list holds one lower-case address a line and is made when\n"
                                   "missing; an address already on it is not added again.\n\nOptions:\n"
                                   "  --list FILE       the suppression list\n"
                                   "  --add ADDRESS     an address to add; repeat for more\n"
                                   "  --from-file FILE  the addresses of a file: a CSV with an email column, or one\n"
                                   "                    address (or a name, a comma and an address) a line; repeat\n"
                                   "                    for more\n"
                                   "  --help            show this help\n"
                                   "\nExit status: 0 when the list holds every valid address given, 1 when a file\n"
                                   "could not be read or the list not written, 2 for a usage error. Entries that\n"
                                   "are no address are named on standard error and not added.\n"}};
    return help;
}

}  // namespace

int RunSuppress(int argc, char** argv) {
    ArgumentParser parser(false);
    std::string list;
    std::vector<std::string> added;
    std::vector<std::string> files;
    parser.AddValue("--list", list);
    parser.AddList("--add", added);
    parser.AddList("--from-file", files);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;
    if (list.empty()) return UsageError(Help(), "--list is required");
    if (added.empty() && files.empty()) return UsageError(Help(), "give --add ADDRESS or --from-file FILE");

    for (const std::string& file : files) {
        const Result<std::vector<std::string>> read = ReadSuppressionAddresses(AbsolutePath(file));
        if (!read) {
            std::fprintf(stderr, "quillpost-cli suppress: %s\n", read.error().text.c_str());
            return 1;
        }
        added.insert(added.end(), read->begin(), read->end());
    }
    const Result<SuppressionAddition> addition = AddToSuppressionList(AbsolutePath(list), added);
    if (!addition) {
        std::fprintf(stderr, "quillpost-cli suppress: %s\n", addition.error().text.c_str());
        return 1;
    }
    const SuppressionAddition& result = *addition;
    for (const std::string& entry : result.invalid)
        std::fprintf(stderr, "quillpost-cli suppress: \"%s\" is not an address; not added\n", entry.c_str());
    std::printf("%zu added, %zu already on the list\n", result.added, result.alreadyListed);
    return 0;
}

}  // namespace quillpost::cli
