#include "recipients/merge_selection.h"

#include "platform/path.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"

namespace quillpost {

MergeSelection SelectMergeRows(const MergeList& list, const SkipSet& skipSet) {
    MergeSelection selection;
    selection.rows.reserve(list.rows.size());
    std::string lowered;
    for (const MergeRow& row : list.rows) {
        lowered = row.address;
        ToLowerAscii(lowered);
        if (skipSet.Contains(lowered)) {
            ++selection.skipped;
            continue;
        }
        selection.rows.push_back(&row);
    }
    return selection;
}

std::vector<std::string> ReadSuppressionAddresses(const std::string& path, std::string& error) {
    std::vector<std::string> addresses;
    RecipientFileResult read;
    const std::optional<std::string> text = ReadRecipientText(path, read);
    if (!text) {
        error = RecipientFileMessage(read, path);
        return addresses;
    }
    std::string extension = FileExtension(path).value_or("");
    ToLowerAscii(extension);
    if (extension != ".txt") {
        if (MergeListResult csv = ReadMergeCsv(*text); csv.list) {
            for (const MergeRow& row : csv.list->rows) addresses.push_back(row.address);
            return addresses;
        }
    }
    for (RecipientEntry& entry : ReadRecipientLines(*text)) addresses.push_back(std::move(entry.address));
    return addresses;
}

}  // namespace quillpost
