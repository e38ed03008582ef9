#include "cli/merge_run.h"

#include <cstdio>

#include "delivery/sent_addresses.h"
#include "platform/path.h"

namespace quillpost::cli {
namespace {

void Say(std::string_view command, const std::string& text) {
    std::fprintf(stderr, "quillpost-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(), text.c_str());
}

}  // namespace

std::optional<MergeRun> PrepareMergeRun(std::string_view command, const MessageOptions& options,
                                        const std::string& listPath,
                                        const std::vector<std::string>& suppressionLists,
                                        const std::string& sentFile) {
    MergeListResult loaded = LoadMergeList(AbsolutePath(listPath));
    if (!loaded.list) {
        Say(command, loaded.error);
        return std::nullopt;
    }
    MergeRun run;
    run.list = std::move(*loaded.list);
    for (const MergeListProblem& problem : run.list.problems)
        Say(command, listPath + ", line " + std::to_string(problem.line) + ": " + problem.text + "; not sent.");

    SkipSet skip;
    std::vector<std::string> absolute;
    for (const std::string& path : suppressionLists) absolute.push_back(AbsolutePath(path));
    if (std::string refusal = LoadSuppressionLists(absolute, skip); !refusal.empty()) {
        Say(command, refusal);
        return std::nullopt;
    }
    if (!sentFile.empty()) {
        if (std::string refusal = LoadSentAddresses(sentFile, skip); !refusal.empty()) {
            Say(command, refusal);
            return std::nullopt;
        }
    }
    run.selection = SelectMergeRows(run.list, skip);

    MessageSpec spec = ToMessageSpec(options, "");
    spec.to.clear();
    spec.cc.clear();
    spec.notes = &run.notes;
    std::string errorText;
    MessageFailureCause cause;
    run.message = MergedMessage::Prepare(options.type, spec, errorText, &cause);
    if (!run.message) {
        Say(command, AddCauseLine(errorText, cause));
        return std::nullopt;
    }
    if (std::string unknown = UnknownMergeFieldsText(run.message->FieldNames(), run.list.FieldNames());
        !unknown.empty()) {
        Say(command, unknown + " Nothing was " + (command == "send" ? "sent." : "written."));
        return std::nullopt;
    }
    return run;
}

std::string FieldsWithoutListText(const MessageOptions& options) {
    if (BulkHeaderFieldNames(options.bulkHeaders).empty()) return {};
    return "the unsubscribe link or address holds merge fields, which only --merge fills";
}

}  // namespace quillpost::cli
