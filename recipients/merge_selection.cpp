#include "recipients/merge_selection.h"

#include "platform/path.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"

namespace quillpost {

MergeSelection SelectMergeRows(const MergeList& list, const SkipSet& suppressed, const SkipSet& sent) {
    MergeSelection selection;
    selection.rows.reserve(list.rows.size());
    std::string lowered;
    for (const MergeRow& row : list.rows) {
        lowered = row.address;
        ToLowerAscii(lowered);
        if (suppressed.Contains(lowered)) {
            ++selection.suppressed;
            continue;
        }
        if (sent.Contains(lowered)) {
            ++selection.sent;
            continue;
        }
        selection.rows.push_back(&row);
    }
    return selection;
}

Result<std::vector<std::string>> ReadSuppressionAddresses(const std::string& path) {
    const Result<std::string, RecipientFileCause> text = ReadRecipientText(path);
    if (!text) return Failure<>{text.error().text};
    std::vector<std::string> addresses;
    std::string extension = FileExtension(path).value_or("");
    ToLowerAscii(extension);
    if (extension != ".txt") {
        if (const Result<MergeList> csv = ReadMergeCsv(*text)) {
            for (const MergeRow& row : csv->rows) addresses.push_back(row.address);
            return addresses;
        }
    }
    for (RecipientEntry& entry : ReadRecipientLines(*text)) addresses.push_back(std::move(entry.address));
    return addresses;
}

}  // namespace quillpost
