#pragma once

#include <memory>
#include <vector>

#include "delivery/send_job.h"
#include "mime/merged_message.h"
#include "recipients/merge_list.h"
#include "recipients/merge_selection.h"

namespace quillpost {

// The personal messages of a merge: the rows chosen from the list, each its
// message from the one prepared message. The session's list is Addresses().
class MergeListMessages final : public PersonalMessages {
public:
    MergeListMessages(MergeList list, const SkipSet& skipSet, MergedMessage message);

    // The chosen rows' addresses in lower case, in list order, as the sent
    // file records them.
    AddressList Addresses() const;
    // Rows whose address the skip set held.
    std::size_t Skipped() const { return selection_.skipped; }
    std::size_t Count() const { return selection_.rows.size(); }

    void MessageFor(std::size_t index, std::string& message) const override;

private:
    MergeList list_;
    MergeSelection selection_;  // points into list_
    MergedMessage message_;
};

}  // namespace quillpost
