#include "recipients/merge_send.h"

#include "platform/text.h"

namespace quillpost {

MergeListMessages::MergeListMessages(MergeList list, const SkipSet& skipSet, MergedMessage message)
    : list_(std::move(list)), message_(std::move(message)) {
    selection_ = SelectMergeRows(list_, skipSet);
}

AddressList MergeListMessages::Addresses() const {
    AddressList addresses;
    addresses.reserve(selection_.rows.size());
    for (const MergeRow* row : selection_.rows) {
        std::string address = row->address;
        ToLowerAscii(address);
        addresses.push_back(std::move(address));
    }
    return addresses;
}

void MergeListMessages::MessageFor(std::size_t index, std::string& message) const {
    const MergeRow& row = *selection_.rows.at(index);
    const std::string name = list_.RecipientName(row);
    message_.Render({name, row.address, list_.Fields(row)}, message);
}

}  // namespace quillpost
