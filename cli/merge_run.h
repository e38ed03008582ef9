#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/message_options.h"
#include "merge/merge_run.h"

namespace quillpost::cli {

// The merge of compose --merge and send --merge from their options (relative
// paths taken from the current folder). Rows left out are noted on standard
// error; nothing is returned, after saying why on standard error, when the
// merge cannot start.
std::optional<MergeRun> PrepareMergeFromOptions(std::string_view command, const MessageDraft& typed,
                                                const std::string& listPath,
                                                const std::vector<std::string>& suppressionLists,
                                                const std::string& sentFile = {});

// Why the options cannot be used without a merge list (the unsubscribe link
// or address holds fields); empty when they can.
std::string FieldsWithoutListText(const MessageDraft& draft);

}  // namespace quillpost::cli
