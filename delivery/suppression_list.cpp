#include "delivery/suppression_list.h"

#include "delivery/sent_addresses.h"
#include "delivery/sent_addresses_writer.h"
#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"
#include "platform/file_io.h"
#include "platform/owned_file.h"
#include "platform/text.h"

namespace quillpost {

SuppressionAddResult AddToSuppressionList(const std::string& listPath, const std::vector<std::string>& addresses) {
    SuppressionAddResult result;
    SkipSet listed;
    if (std::string problem = LoadSentAddresses(listPath, listed); !problem.empty()) {
        result.error = std::move(problem);
        return result;
    }
    AddressList fresh;
    for (const std::string& given : addresses) {
        std::string address(TrimFieldWhiteSpace(given));
        ToLowerAscii(address);
        if (!IsValidAddress(address) || IsUnsendableAddress(address)) {
            result.invalid.push_back(given);
            continue;
        }
        if (!listed.Insert(address)) {
            ++result.alreadyListed;
            continue;
        }
        fresh.push_back(std::move(address));
    }
    if (!fresh.empty() && !AppendSentAddresses(listPath, fresh)) {
        result.error = "Failed to write the suppression list \"" + listPath + "\".";
        return result;
    }
    result.added = fresh.size();
    return result;
}

std::string LoadSuppressionLists(const std::vector<std::string>& paths, SkipSet& skipSet) {
    for (const std::string& path : paths) {
        const std::optional<FileStatus> status = StatusOf(path);
        if (!status || status->kind != FileStatus::Kind::Regular)
            return "The suppression list \"" + path + "\" cannot be read; nothing is sent without it.";
        File file = File::Open(path, FileAccess::Read);
        if (!file.IsOpen())
            return "The suppression list \"" + path + "\" cannot be read; nothing is sent without it.";
        if (Result<void> trusted = CheckFileTrusted(file, path); !trusted) return std::move(trusted).error().text;
        const std::optional<std::string> text = ReadRest(file);
        if (!text) return "The suppression list \"" + path + "\" cannot be read; nothing is sent without it.";
        // Written by hand or by other tools too: each line trimmed and lower-cased.
        std::string_view rest = *text;
        std::string address;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            address = std::string(TrimFieldWhiteSpace(rest.substr(0, end)));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            ToLowerAscii(address);
            if (!address.empty()) skipSet.Insert(address);
        }
    }
    return {};
}

}  // namespace quillpost
