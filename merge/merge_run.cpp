#include "merge/merge_run.h"

#include <utility>

#include "delivery/sent_addresses.h"
#include "delivery/suppression_list.h"
#include "mime/merged_message.h"
#include "mime/message_failure.h"

namespace quillpost {

Result<MergeRun, MergeRunCause> PrepareMergeRun(MergeRunRequest request) {
    Result<MergeList> loaded = LoadMergeList(request.listPath);
    if (!loaded) return Failure<MergeRunCause>{std::move(loaded).error().text, {MergeRunFailure::List, {}}};
    MergeList& list = *loaded;
    MergeRun run;
    run.rowsLeftOut = list.problems;
    const auto failure = [&](std::string text, MergeRunFailure kind) {
        return Failure<MergeRunCause>{std::move(text), {kind, std::move(run.rowsLeftOut)}};
    };

    SkipSet suppressed;
    SkipSet sent;
    if (Result<void> read = LoadSuppressionLists(request.suppressionLists, suppressed); !read)
        return failure(std::move(read).error().text, MergeRunFailure::Suppression);
    if (!request.sentFile.empty()) {
        if (Result<void> read = LoadSentAddresses(request.sentFile, sent); !read)
            return failure(std::move(read).error().text, MergeRunFailure::SentFile);
    }

    MessageDraft& draft = request.draft;
    draft.to.clear();
    draft.cc.clear();
    draft.bcc.clear();
    Result<MergedMessage, MessageFailureCause> message = MergedMessage::Prepare(draft, &run.notes);
    if (!message) return failure(MessageFailureText(message.error(), request.supportAddress), MergeRunFailure::Message);
    if (std::string unknown = UnknownMergeFieldsText(message->FieldNames(), list.FieldNames()); !unknown.empty())
        return failure(std::move(unknown), MergeRunFailure::UnknownFields);
    run.messages = std::make_shared<MergeListMessages>(std::move(list), suppressed, sent, std::move(*message));
    return run;
}

std::string RowLeftOutText(std::string_view listName, const MergeListProblem& problem) {
    return std::string(listName) + ", line " + std::to_string(problem.line) + ": " + problem.text + "; not sent.";
}

Result<SendOperation::Preparation, SendRefusal> PrepareMergeSend(SendOperation& operation, const MergeRun& run) {
    const MergeListMessages& messages = *run.messages;
    return operation.PrepareMerge(messages.Addresses(), run.messages, messages.SkippedAsSent(), messages.Suppressed());
}

}  // namespace quillpost
