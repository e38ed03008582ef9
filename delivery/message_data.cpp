#include "delivery/message_data.h"

namespace quillpost {

namespace {
// The longest end of data: CR LF to end a last line, then ".\r\n".
constexpr std::size_t kLongestTerminator = 5;
}  // namespace

std::size_t MessageData::Reserve() const {
    return chunkSize_ > kLongestTerminator ? chunkSize_ - kLongestTerminator : 0;
}

void MessageData::Feed(std::string_view bytes, std::string& ready) {
    filter_.Feed(bytes, held_);
    if (held_.size() <= Reserve()) return;
    const std::size_t send = held_.size() - Reserve();
    ready.append(held_, 0, send);
    held_.erase(0, send);
}

std::string MessageData::Finish() {
    std::string last = std::move(held_);
    held_.clear();
    last += filter_.Terminator();
    return last;
}

}  // namespace quillpost
