#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/message_options.h"
#include "mime/preflight.h"
#include "platform/random.h"

namespace quillpost::cli {
namespace {

constexpr const char* kCheckUsage =
    "Usage: quillpost-cli check [--no-scripts] --source PAGE [--attach FILE]... [--subject TEXT]\n"
    "                           [--from TEXT] [--to TEXT] [--cc TEXT]\n";

void PrintCheckHelp() {
    std::fputs(kCheckUsage, stdout);
    std::fputs("\nReports what the message of an HTML page will hold, before it is sent: every\n"
               "reference the page makes (embedded with its part name, size and content type,\n"
               "remote, missing on disk, left out, or not embeddable and why), the charset\n"
               "chosen and why, a warning for embedded scripts, and the size of the message.\n"
               "Nothing is written.\n\nOptions:\n",
               stdout);
    std::fputs(std::string(MessageOptionsHelp()).c_str(), stdout);
    std::fputs("  --help            show this help\n"
               "\nExit status: 0 when every local reference names a file, 1 when one is missing\n"
               "or the message cannot be composed, 2 for a usage error.\n",
               stdout);
}

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "quillpost-cli check: %s\n%s", reason.c_str(), kCheckUsage);
    return 2;
}

}  // namespace

int RunCheck(int argc, char** argv) {
    ArgumentParser parser;
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, PrintCheckHelp, UsageError)) return *exit;
    if (parser.Message().type != MailType::Html) return UsageError("check reads an HTML page; --text has no references");
    if (parser.Message().source.empty()) return UsageError("--source is required");

    SeedRandomOnce();
    std::string errorText;
    const std::optional<PreflightReport> report = CheckPage(ToMessageSpec(parser.Message(), ""), errorText);
    if (!report) {
        std::fprintf(stderr, "%s\n", errorText.c_str());
        return 1;
    }
    std::fputs(FormatPreflightReport(*report).c_str(), stdout);
    return report->MissingLocalFile() ? 1 : 0;
}

}  // namespace quillpost::cli
