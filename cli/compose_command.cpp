#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/progress_bar.h"
#include "mime/message_file.h"
#include "platform/file_io.h"
#include "platform/random.h"

namespace quillpost::cli {
namespace {

constexpr const char* kComposeUsage =
    "Usage: quillpost-cli compose [--text | --text-alternative] [--no-scripts] --source FILE\n"
    "                             [--attach FILE]... [--subject TEXT] [--from TEXT] [--to TEXT]\n"
    "                             [--cc TEXT] [--skip-invalid] [--strict] --output FILE\n";

void PrintComposeHelp() {
    std::fputs(kComposeUsage, stdout);
    std::fputs("\nWrites an HTML page or a text file as a mail message file (.eml). Every body\n"
               "part is base64; attachments follow the body in the order given.\n\nOptions:\n",
               stdout);
    std::fputs(std::string(MessageOptionsHelp()).c_str(), stdout);
    std::fputs("  --skip-invalid    leave out of To and Cc the addresses that are not of the form\n"
               "                    name@domain.tld, as send --skip-invalid leaves them out\n"
               "  --output FILE     the message file to write; an existing file is replaced\n",
               stdout);
    std::fputs(std::string(StrictOptionHelp()).c_str(), stdout);
    std::fputs("  --help            show this help\n"
               "\nRelative paths are taken from the current folder. Each value may also be given\n"
               "as --option=VALUE. Progress is shown on standard error when it is a terminal.\n"
               "A local reference that names no file stays as written and is reported on\n"
               "standard error; the message is still written.\n"
               "\nExit status: 0 when the message was written, 1 when it could not be, or with\n"
               "--strict when a local reference names no file (no file is left at the output\n"
               "path then), 2 for a usage error.\n",
               stdout);
}

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "quillpost-cli compose: %s\n%s", reason.c_str(), kComposeUsage);
    return 2;
}

}  // namespace

int RunCompose(int argc, char** argv) {
    ArgumentParser parser;
    std::string output;
    bool skipInvalid = false;
    bool strict = false;
    parser.AddValue("--output", output);
    parser.AddSwitch("--skip-invalid", skipInvalid);
    parser.AddSwitch("--strict", strict);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, PrintComposeHelp, UsageError)) return *exit;
    const bool outputGiven = parser.Given("--output");
    if (parser.Message().source.empty() && !outputGiven) return UsageError("--source and --output are required");
    if (parser.Message().source.empty()) return UsageError("--source is required");
    if (!outputGiven || output.empty()) return UsageError("--output is required");

    SeedRandomOnce();
    MessageSpec spec = ToMessageSpec(parser.Message(), output);
    spec.skipInvalidAddresses = skipInvalid;
    std::unique_ptr<TerminalProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        spec.progress = bar.get();
    }
    MessageNotes notes;
    spec.notes = &notes;
    std::string errorText;
    MessageFailureCause cause;
    const bool written = CreateMessageFile(parser.Message().type, spec, errorText, &cause);
    bar.reset();
    if (!written) {
        std::fprintf(stderr, "%s\n", AddCauseLine(errorText, cause).c_str());
        return 1;
    }
    if (WarnAboutMissingReferences("compose", notes, parser.Message()) && strict) {
        RemoveFile(spec.outputPath);
        return 1;
    }
    return 0;
}

}  // namespace quillpost::cli
