#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mime/skip_set.h"
#include "recipients/merge_list.h"

namespace quillpost {

// The rows of a merge list that are to get a message, in list order: those
// whose address (in any letter case) the skip set does not hold.
struct MergeSelection {
    std::vector<const MergeRow*> rows;
    std::size_t skipped = 0;  // rows whose address was in the skip set
};
MergeSelection SelectMergeRows(const MergeList& list, const SkipSet& skipSet);

// The addresses of a file for the suppression list: a CSV with an address
// column, else (a .txt, or a file without such a header) one address, or a
// name, a comma and an address, a line. Nothing when the file cannot be
// read; error then says why.
std::vector<std::string> ReadSuppressionAddresses(const std::string& path, std::string& error);

}  // namespace quillpost
