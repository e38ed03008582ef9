#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/message_options.h"
#include "delivery/suppression_list.h"
#include "recipients/merge_selection.h"
#include "mime/merged_message.h"
#include "recipients/merge_list.h"
#include "recipients/merge_send.h"

namespace quillpost::cli {

// What compose --merge and send --merge share: the list, the rows to take
// and the message prepared once.
struct MergeRun {
    std::shared_ptr<MergeListMessages> messages;
    MessageNotes notes;
};

// Reads the list and the suppression lists (and the sent file, when given,
// into the same skip set), prepares the message and checks its fields against
// the list's columns. Rows left out are noted on standard error; nothing is
// returned, after saying why on standard error, when the merge cannot start.
std::optional<MergeRun> PrepareMergeRun(std::string_view command, const MessageDraft& typed,
                                        const std::string& listPath,
                                        const std::vector<std::string>& suppressionLists,
                                        const std::string& sentFile = {});

// Why the options cannot be used without a merge list (the unsubscribe link
// or address holds fields); empty when they can.
std::string FieldsWithoutListText(const MessageDraft& draft);

}  // namespace quillpost::cli
