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

std::optional<MergeRun> PrepareMergeRun(std::string_view command, const MessageDraft& typed,
                                        const std::string& listPath,
                                        const std::vector<std::string>& suppressionLists,
                                        const std::string& sentFile) {
    MergeListResult loaded = LoadMergeList(AbsolutePath(listPath));
    if (!loaded.list) {
        Say(command, loaded.error);
        return std::nullopt;
    }
    MergeRun run;
    MergeList& list = *loaded.list;
    for (const MergeListProblem& problem : list.problems)
        Say(command, listPath + ", line " + std::to_string(problem.line) + ": " + problem.text + "; not sent.");

    SkipSet skip;
    SkipSet sent;
    std::vector<std::string> absolute;
    for (const std::string& path : suppressionLists) absolute.push_back(AbsolutePath(path));
    if (std::string refusal = LoadSuppressionLists(absolute, skip); !refusal.empty()) {
        Say(command, refusal);
        return std::nullopt;
    }
    if (!sentFile.empty()) {
        if (std::string refusal = LoadSentAddresses(sentFile, sent); !refusal.empty()) {
            Say(command, refusal);
            return std::nullopt;
        }
    }

    MessageDraft draft = ResolvedDraft(typed);
    draft.to.clear();
    draft.cc.clear();
    Result<MergedMessage, MessageFailureCause> message = MergedMessage::Prepare(draft, &run.notes);
    if (!message) {
        Say(command, AddCauseLine(message.error().text, message.error().cause));
        return std::nullopt;
    }
    if (std::string unknown = UnknownMergeFieldsText(message->FieldNames(), list.FieldNames()); !unknown.empty()) {
        Say(command, unknown + " Nothing was " + (command == "send" ? "sent." : "written."));
        return std::nullopt;
    }
    run.messages = std::make_shared<MergeListMessages>(std::move(list), skip, sent, std::move(*message));
    return run;
}

std::string FieldsWithoutListText(const MessageDraft& draft) {
    if (BulkHeaderFieldNames(draft.bulkHeaders).empty()) return {};
    return "the unsubscribe link or address holds merge fields, which only --merge fills";
}

}  // namespace quillpost::cli
