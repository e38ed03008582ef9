#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/message_options.h"
#include "cli/progress_bar.h"
#include "cli/merge_run.h"
#include "mime/merged_message.h"
#include "mime/message_file.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/program_settings.h"
#include "platform/file_io.h"
#include "platform/random.h"

namespace quillpost::cli {
namespace {

constexpr const char* kComposeUsage =
    "Usage: quillpost-cli compose [--text | --text-alternative] [--no-scripts] --source FILE\n"
    "                             [--attach FILE]... [--subject TEXT] [--from TEXT] [--to TEXT]\n"
    "                             [--cc TEXT] [--skip-invalid] [--strict] [--skip-missing-attachments]\n"
    "                             [bulk headers] --output FILE\n"
    "       quillpost-cli compose [--text | --text-alternative] --source FILE ... --merge LIST\n"
    "                             [--suppress FILE]... [bulk headers] --output-folder DIR\n";

const CommandHelp& Help() {
    static const CommandHelp help{"compose",
                                  kComposeUsage,
                                  {"\nWrites an HTML page or a text file as a mail message file (.eml). Every body\n"
                                   "part is base64; attachments follow the body in the order given.\n\nOptions:\n",
                                   MessageOptionsHelp(), SkipMissingAttachmentsHelp(),
                                   "  --skip-invalid    leave out of To and Cc the addresses that are not of the form\n"
                                   "                    name@domain.tld, as send --skip-invalid leaves them out\n"
                                   "  --output FILE     the message file to write; an existing file is replaced\n",
                                   StrictOptionHelp(),
                                   "  --help            show this help\n"
                                   "\nRelative paths are taken from the current folder. Each value may also be given\n"
                                   "as --option=VALUE. Progress is shown on standard error when it is a terminal.\n"
                                   "A local reference that names no file stays as written and is reported on\n"
                                   "standard error; the message is still written.\n"
                                   "\nExit status: 0 when the message was written, 1 when it could not be, or with\n"
                                   "--strict when a local reference names no file (no file is left at the output\n"
                                   "path then), 2 for a usage error or an --attach file that cannot be used.\n"}};
    return help;
}

int ComposeMerged(const MessageDraft& typed, const std::string& listPath,
                  const std::vector<std::string>& suppressionLists, const std::string& folder, bool strict) {
    SeedRandomOnce();
    std::optional<MergeRun> run = PrepareMergeFromOptions("compose", typed, listPath, suppressionLists);
    if (!run) return 1;
    if (WarnAboutMissingReferences("compose", run->notes, typed) && strict) return 1;
    const std::string folderPath = AbsolutePath(folder);
    if (!IsDirectory(folderPath) && !CreateFolders(folderPath, 0755)) {
        std::fprintf(stderr, "quillpost-cli compose: the folder \"%s\" cannot be made.\n", folder.c_str());
        return 1;
    }
    const MergeListMessages& messages = *run->messages;
    const std::size_t count = messages.Count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = folderPath + "/" + MergedMessageFileName(i + 1, count, messages.RowAddress(i));
        if (!messages.WriteFile(i, path)) {
            std::fprintf(stderr, "quillpost-cli compose: failed to write \"%s\" (%zu of %zu written).\n", path.c_str(),
                         i, count);
            return 1;
        }
    }
    std::printf("%zu message%s written to %s\n", count, count == 1 ? "" : "s", folder.c_str());
    return 0;
}

}  // namespace

int RunCompose(int argc, char** argv) {
    ArgumentParser parser;
    std::string output;
    std::string outputFolder;
    std::string mergeList;
    std::vector<std::string> suppressionLists;
    bool skipInvalid = false;
    bool strict = false;
    bool skipMissing = false;
    parser.AddValue("--output", output);
    parser.AddValue("--output-folder", outputFolder);
    parser.AddValue("--merge", mergeList);
    parser.AddList("--suppress", suppressionLists);
    parser.AddSwitch("--skip-invalid", skipInvalid);
    parser.AddSwitch("--strict", strict);
    parser.AddSwitch("--skip-missing-attachments", skipMissing);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;
    if (parser.Given("--merge")) {
        if (parser.Given("--output"))
            return UsageError(Help(), "--merge writes one file a row: give --output-folder, not --output");
        if (parser.Message().sourcePath.empty()) return UsageError(Help(), "--source is required");
        if (outputFolder.empty()) return UsageError(Help(), "--merge needs --output-folder");
        if (!parser.Message().to.empty() || !parser.Message().cc.empty())
            return UsageError(Help(), "--merge sends each row its own message: --to and --cc are not used with it");
        if (std::optional<int> refused = RefuseUnusableAttachments("compose", parser.Message(), skipMissing))
            return *refused;
        return ComposeMerged(parser.Message(), mergeList, suppressionLists, outputFolder, strict);
    }
    if (parser.Given("--output-folder")) return UsageError(Help(), "--output-folder is for --merge");
    if (!suppressionLists.empty()) return UsageError(Help(), "--suppress is for --merge (compose writes no envelope)");
    if (std::string problem = FieldsWithoutListText(parser.Message()); !problem.empty())
        return UsageError(Help(), problem);
    const bool outputGiven = parser.Given("--output");
    if (parser.Message().sourcePath.empty() && !outputGiven)
        return UsageError(Help(), "--source and --output are required");
    if (parser.Message().sourcePath.empty()) return UsageError(Help(), "--source is required");
    if (!outputGiven || output.empty()) return UsageError(Help(), "--output is required");
    if (std::optional<int> refused = RefuseUnusableAttachments("compose", parser.Message(), skipMissing))
        return *refused;

    SeedRandomOnce();
    MessageDraft draft = ResolvedDraft(parser.Message());
    draft.skipInvalidAddresses = skipInvalid;
    MessageNotes notes;
    MessageOutput target{AbsolutePath(output), nullptr, &notes};
    std::unique_ptr<TerminalProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar = std::make_unique<TerminalProgressBar>(stderr);
        target.progress = bar.get();
    }
    const Result<void, MessageFailureCause> written = CreateMessageFile(draft, target);
    bar.reset();
    if (!written) {
        std::fprintf(stderr, "%s\n", MessageFailureText(written.error(), InstalledSupportAddress()).c_str());
        return 1;
    }
    if (WarnAboutMissingReferences("compose", notes, parser.Message()) && strict) {
        RemoveFile(target.path);
        return 1;
    }
    return 0;
}

}  // namespace quillpost::cli
