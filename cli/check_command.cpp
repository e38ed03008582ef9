#include <cstdio>
#include <optional>
#include <string>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/message_options.h"
#include "mime/merged_message.h"
#include "mime/preflight.h"
#include "platform/path.h"
#include "platform/program_settings.h"
#include "recipients/merge_check.h"
#include "platform/random.h"

namespace quillpost::cli {
namespace {

constexpr const char* kCheckUsage =
    "Usage: quillpost-cli check [--no-scripts] --source PAGE [--attach FILE]... [--subject TEXT]\n"
    "                           [--from TEXT] [--to TEXT] [--cc TEXT] [bulk headers] [--merge LIST]\n";

const CommandHelp& Help() {
    static const CommandHelp help{"check",
                                  kCheckUsage,
                                  {"\nReports what the message of an HTML page will hold, before it is sent: every\n"
                                   "reference the page makes (embedded with its part name, size and content type,\n"
                                   "remote, missing on disk, left out, or not embeddable and why), the charset\n"
                                   "chosen and why, a warning for embedded scripts, and the size of the message.\n"
                                   "Nothing is written.\n\nOptions:\n",
                                   MessageOptionsHelp(), BulkHeaderOptionsHelp(),
                                   "  --merge LIST      also report the merge fields of the message against the\n"
                                   "                    list's columns and rows (see compose --merge)\n"
                                   "  --help            show this help\n"
                                   "\nThe merge fields ({{field}}) the subject, the page and the unsubscribe link\n"
                                   "use are listed in any case.\n"
                                   "\nExit status: 0 when every local reference names a file, 1 when one is missing,\n"
                                   "the message cannot be composed or uses a field the list has no column for, 2\n"
                                   "for a usage error.\n"}};
    return help;
}

}  // namespace

int RunCheck(int argc, char** argv) {
    ArgumentParser parser;
    std::string mergeList;
    parser.AddValue("--merge", mergeList);
    if (std::optional<int> exit = parser.ParseOrExit(argc, argv, Help())) return *exit;
    if (parser.Message().type != MailType::Html)
        return UsageError(Help(), "check reads an HTML page; --text has no references");
    if (parser.Message().sourcePath.empty()) return UsageError(Help(), "--source is required");

    SeedRandomOnce();
    const MessageDraft draft = ResolvedDraft(parser.Message());
    const Result<PreflightReport, MessageFailureCause> report = CheckPage(draft);
    if (!report) {
        std::fprintf(stderr, "%s\n", report.error().text.c_str());
        return 1;
    }
    std::fputs(FormatPreflightReport(*report).c_str(), stdout);
    bool fieldsKnown = true;
    const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(draft);
    if (!merged) {
        std::fprintf(stderr, "%s\n", MessageFailureText(merged.error(), InstalledSupportAddress()).c_str());
        return 1;
    }
    if (parser.Given("--merge")) {
        const Result<MergeList> loaded = LoadMergeList(AbsolutePath(mergeList));
        if (!loaded) {
            std::fprintf(stderr, "quillpost-cli check: %s\n", loaded.error().text.c_str());
            return 1;
        }
        fieldsKnown = CheckMerge(merged->FieldNames(), *loaded).CanStart();
        std::fputs(FormatMergeReport(*merged, *loaded, mergeList).c_str(), stdout);
    } else {
        std::fputs(FormatMergeFields(merged->FieldNames()).c_str(), stdout);
    }
    return report->MissingLocalFile() || !fieldsKnown ? 1 : 0;
}

}  // namespace quillpost::cli
