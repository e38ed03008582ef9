#include "cli/merge_run.h"

#include <cstdio>

#include "platform/path.h"
#include "platform/program_settings.h"

namespace quillpost::cli {
namespace {

void Say(std::string_view command, const std::string& text) {
    std::fprintf(stderr, "quillpost-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(), text.c_str());
}

}  // namespace

std::optional<MergeRun> PrepareMergeFromOptions(std::string_view command, const MessageDraft& typed,
                                                const std::string& listPath,
                                                const std::vector<std::string>& suppressionLists,
                                                const std::string& sentFile) {
    MergeRunRequest request;
    request.draft = ResolvedDraft(typed);
    request.listPath = AbsolutePath(listPath);
    for (const std::string& path : suppressionLists) request.suppressionLists.push_back(AbsolutePath(path));
    request.sentFile = sentFile;
    request.supportAddress = InstalledSupportAddress();
    Result<MergeRun, MergeRunCause> run = PrepareMergeRun(std::move(request));
    const std::vector<MergeListProblem>& rowsLeftOut = run ? run->rowsLeftOut : run.error().cause.rowsLeftOut;
    for (const MergeListProblem& problem : rowsLeftOut) Say(command, RowLeftOutText(listPath, problem));
    if (run) return std::move(run).value();
    const Failure<MergeRunCause>& failure = run.error();
    if (failure.cause.kind == MergeRunFailure::UnknownFields)
        Say(command, failure.text + " Nothing was " + (command == "send" ? "sent." : "written."));
    else Say(command, failure.text);
    return std::nullopt;
}

std::string FieldsWithoutListText(const MessageDraft& draft) {
    if (BulkHeaderFieldNames(draft.bulkHeaders).empty()) return {};
    return "the unsubscribe link or address holds merge fields, which only --merge fills";
}

}  // namespace quillpost::cli
