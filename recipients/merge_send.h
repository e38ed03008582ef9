#pragma once

#include <memory>
#include <vector>

#include "mime/merged_message.h"
#include "mime/personal_messages.h"
#include "mime/recipient_parsing.h"
#include "recipients/merge_list.h"
#include "recipients/merge_selection.h"

namespace quillpost {

// The personal messages of a merge: the rows chosen from the list, each its
// message from the one prepared message. The session's list is Addresses().
class MergeListMessages final : public PersonalMessages {
public:
    MergeListMessages(MergeList list, const SkipSet& suppressed, const SkipSet& sent, MergedMessage message);

    // The chosen rows' addresses in lower case, in list order, as the sent
    // file records them.
    AddressList Addresses() const;
    // Rows left out as suppressed, and as sent before.
    std::size_t Suppressed() const { return selection_.suppressed; }
    std::size_t SkippedAsSent() const { return selection_.sent; }
    std::size_t Count() const { return selection_.rows.size(); }
    // The address of the chosen row at index, as the list writes it.
    const std::string& RowAddress(std::size_t index) const { return selection_.rows.at(index)->address; }
    // That row's message into a new file (see MergedMessage::WriteFile).
    bool WriteFile(std::size_t index, const std::string& path) const;

    void MessageFor(std::size_t index, std::string& message) const override;

private:
    MergeList list_;
    MergeSelection selection_;  // points into list_
    MergedMessage message_;
};

}  // namespace quillpost
