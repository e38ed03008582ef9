#include "delivery/merge_selection.h"

#include "delivery/sent_addresses.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/text.h"
#include "recipients/recipient_file.h"

namespace quillpost {

std::string LoadSuppressionLists(const std::vector<std::string>& paths, SkipSet& skipSet) {
    for (const std::string& path : paths) {
        const std::optional<FileStatus> status = StatusOf(path);
        if (!status || status->kind != FileStatus::Kind::Regular)
            return "The suppression list \"" + path + "\" cannot be read; nothing is sent without it.";
        if (std::string refusal = LoadSentAddresses(path, skipSet); !refusal.empty()) return refusal;
    }
    return {};
}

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
