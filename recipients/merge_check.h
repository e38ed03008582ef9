#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mime/merged_message.h"
#include "recipients/merge_list.h"

namespace quillpost {

// What a merge will do, before anything is sent: the fields the message uses,
// the list's columns and rows, the rows left out and the fields no column fills.
struct MergeCheck {
    std::vector<std::string> fields;
    std::vector<std::string> columns;
    std::size_t rows = 0;
    std::vector<MergeListProblem> problems;
    std::string unknownFieldsText;  // empty when every field has a column

    bool CanStart() const { return unknownFieldsText.empty(); }
};

MergeCheck CheckMerge(const std::vector<std::string>& fields, const MergeList& list);

// Lines for the check report; listName is how the list is named in them.
std::string FormatMergeCheck(const MergeCheck& check, std::string_view listName);
// The check of the message against the list, then, when it can start, the
// message of the list's first recipient as PreviewText gives it.
std::string FormatMergeReport(const MergedMessage& message, const MergeList& list, std::string_view listName);

// The fields line alone, for a message checked without a list; empty when it has none.
std::string FormatMergeFields(const std::vector<std::string>& fields);

}  // namespace quillpost
