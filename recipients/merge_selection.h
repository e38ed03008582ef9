#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mime/skip_set.h"
#include "platform/result.h"
#include "recipients/merge_list.h"

namespace quillpost {

// The rows of a merge list that are to get a message, in list order: those
// whose address (in any letter case) neither set holds.
struct MergeSelection {
    std::vector<const MergeRow*> rows;
    std::size_t suppressed = 0;  // rows left out as on a suppression list
    std::size_t sent = 0;        // rows left out as sent before
};
MergeSelection SelectMergeRows(const MergeList& list, const SkipSet& suppressed, const SkipSet& sent = {});

// The addresses of a file for the suppression list: a CSV with an address
// column, else (a .txt, or a file without such a header) one address, or a
// name, a comma and an address, a line. The failure says why the file could
// not be read.
Result<std::vector<std::string>> ReadSuppressionAddresses(const std::string& path);

}  // namespace quillpost
