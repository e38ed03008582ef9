#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/send_operation.h"
#include "mime/message_draft.h"
#include "platform/result.h"
#include "recipients/merge_list.h"
#include "recipients/merge_send.h"

namespace quillpost {

// Where a merge starts from: the message, the list and the files of addresses
// to leave out. Paths are absolute.
struct MergeRunRequest {
    MessageDraft draft;  // its To, Cc and Bcc are not used: each row names its own recipient
    std::string listPath;
    std::vector<std::string> suppressionLists;
    std::string sentFile;        // addresses sent before, left out too; empty to send to every row
    std::string supportAddress;  // named where a failure says where to get help
};

// A merge ready to write or send: the rows chosen and the message prepared once.
struct MergeRun {
    std::shared_ptr<MergeListMessages> messages;
    std::vector<MergeListProblem> rowsLeftOut;  // rows of the list without a usable address
    MessageNotes notes;                         // what the page refers to but is not there
};

enum class MergeRunFailure {
    List,           // the list cannot be read
    Suppression,    // a suppression list cannot be read
    SentFile,       // the file of addresses sent before cannot be trusted
    Message,        // the message cannot be composed
    UnknownFields,  // the message uses fields that no column of the list has
};

struct MergeRunCause {
    MergeRunFailure kind = MergeRunFailure::List;
    // The rows found without a usable address before the failure, to be
    // named all the same.
    std::vector<MergeListProblem> rowsLeftOut;

    bool operator==(const MergeRunCause&) const = default;
};

// Reads the list, the suppression lists and the sent file into the skip sets,
// prepares the message and checks its fields against the list's columns.
// Nothing is sent or written here.
Result<MergeRun, MergeRunCause> PrepareMergeRun(MergeRunRequest request);

// "list.csv, line 3: no address; not sent." for a row left out; listName is
// how the list is named to the user.
std::string RowLeftOutText(std::string_view listName, const MergeListProblem& problem);

// The send of the run's rows in place of the operation's recipient fields
// (SendOperation::PrepareMerge), with the rows left out as sent before and as
// suppressed counted in its summary.
Result<SendOperation::Preparation, SendRefusal> PrepareMergeSend(SendOperation& operation, const MergeRun& run);

}  // namespace quillpost
