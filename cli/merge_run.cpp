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
    Result<MergeList> loaded = LoadMergeList(AbsolutePath(listPath));
    if (!loaded) {
        Say(command, loaded.error().text);
        return std::nullopt;
    }
    MergeRun run;
    MergeList& list = *loaded;
    for (const MergeListProblem& problem : list.problems)
        Say(command, listPath + ", line " + std::to_string(problem.line) + ": " + problem.text + "; not sent.");

    SkipSet skip;
    SkipSet sent;
    std::vector<std::string> absolute;
    for (const std::string& path : suppressionLists) absolute.push_back(AbsolutePath(path));
    if (const Result<void> loaded = LoadSuppressionLists(absolute, skip); !loaded) {
        Say(command, loaded.error().text);
        return std::nullopt;
    }
    if (!sentFile.empty()) {
        if (const Result<void> loaded = LoadSentAddresses(sentFile, sent); !loaded) {
            Say(command, loaded.error().text);
            return std::nullopt;
        }
    }

    MessageSpec spec = ToMessageSpec(options, "");
    spec.to.clear();
    spec.cc.clear();
    spec.notes = &run.notes;
    std::string errorText;
    MessageFailureCause cause;
    std::optional<MergedMessage> message = MergedMessage::Prepare(options.type, spec, errorText, &cause);
    if (!message) {
        Say(command, AddCauseLine(errorText, cause));
        return std::nullopt;
    }
    if (std::string unknown = UnknownMergeFieldsText(message->FieldNames(), list.FieldNames()); !unknown.empty()) {
        Say(command, unknown + " Nothing was " + (command == "send" ? "sent." : "written."));
        return std::nullopt;
    }
    run.messages = std::make_shared<MergeListMessages>(std::move(list), skip, sent, std::move(*message));
    return run;
}

std::string FieldsWithoutListText(const MessageOptions& options) {
    if (BulkHeaderFieldNames(options.bulkHeaders).empty()) return {};
    return "the unsubscribe link or address holds merge fields, which only --merge fills";
}

}  // namespace quillpost::cli
