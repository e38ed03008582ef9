#include "delivery/suppression_list.h"

#include "delivery/sent_addresses.h"
#include "delivery/sent_addresses_writer.h"
#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"
#include "platform/file_io.h"
#include "platform/owned_file.h"
#include "platform/text.h"

namespace quillpost {

Result<SuppressionAddition> AddToSuppressionList(const std::string& listPath,
                                                 const std::vector<std::string>& addresses) {
    SuppressionAddition result;
    SkipSet listed;
    if (Result<void> loaded = LoadSentAddresses(listPath, listed); !loaded) return std::move(loaded).error();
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
    if (!fresh.empty() && !AppendSentAddresses(listPath, fresh))
        return Failure<>{"Failed to write the suppression list \"" + listPath + "\"."};
    result.added = fresh.size();
    return result;
}

Result<void> LoadSuppressionLists(const std::vector<std::string>& paths, SkipSet& skipSet) {
    for (const std::string& path : paths) {
        const auto unreadable = [&path] {
            return Failure<>{"The suppression list \"" + path + "\" cannot be read; nothing is sent without it."};
        };
        const std::optional<FileStatus> status = StatusOf(path);
        if (!status || status->kind != FileStatus::Kind::Regular) return unreadable();
        File file = File::Open(path, FileAccess::Read);
        if (!file.IsOpen()) return unreadable();
        if (Result<void> trusted = CheckFileTrusted(file, path); !trusted) return trusted;
        const std::optional<std::string> text = ReadRest(file);
        if (!text) return unreadable();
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
