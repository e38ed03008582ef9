#include "recipients/merge_run.h"

#include <utility>

#include "delivery/sent_addresses.h"
#include "delivery/suppression_list.h"
#include "mime/merged_message.h"
#include "mime/message_failure.h"

namespace quillpost {

Result<MergeRun, MergeRunCause> PrepareMergeRun(MergeRunRequest request) {
    MergeListResult loaded = LoadMergeList(request.listPath);
    if (!loaded.list) return Failure<MergeRunCause>{std::move(loaded.error), {MergeRunFailure::List, {}}};
    MergeList& list = *loaded.list;
    MergeRun run;
    run.rowsLeftOut = list.problems;
    const auto failure = [&](std::string text, MergeRunFailure kind) {
        return Failure<MergeRunCause>{std::move(text), {kind, std::move(run.rowsLeftOut)}};
    };

    SkipSet suppressed;
    SkipSet sent;
    if (std::string refusal = LoadSuppressionLists(request.suppressionLists, suppressed); !refusal.empty())
        return failure(std::move(refusal), MergeRunFailure::Suppression);
    if (!request.sentFile.empty()) {
        if (std::string refusal = LoadSentAddresses(request.sentFile, sent); !refusal.empty())
            return failure(std::move(refusal), MergeRunFailure::SentFile);
    }

    MessageSpec& spec = request.spec;
    spec.to.clear();
    spec.cc.clear();
    spec.notes = &run.notes;
    std::string errorText;
    MessageFailureCause cause;
    std::optional<MergedMessage> message = MergedMessage::Prepare(request.type, spec, errorText, &cause);
    spec.notes = nullptr;
    if (!message) return failure(AddCauseLine(std::move(errorText), cause), MergeRunFailure::Message);
    if (std::string unknown = UnknownMergeFieldsText(message->FieldNames(), list.FieldNames()); !unknown.empty())
        return failure(std::move(unknown), MergeRunFailure::UnknownFields);
    run.messages = std::make_shared<MergeListMessages>(std::move(list), suppressed, sent, std::move(*message));
    return run;
}

std::string RowLeftOutText(std::string_view listName, const MergeListProblem& problem) {
    return std::string(listName) + ", line " + std::to_string(problem.line) + ": " + problem.text + "; not sent.";
}

SendOperation::Preparation PrepareMergeSend(SendOperation& operation, const MergeRun& run) {
    const MergeListMessages& messages = *run.messages;
    return operation.PrepareMerge(messages.Addresses(), run.messages, messages.SkippedAsSent(),
                                  messages.Suppressed());
}

}  // namespace quillpost
