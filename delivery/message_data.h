#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "delivery/dot_stuffing.h"

namespace quillpost {

// The DATA of one transaction, dot-stuffed and cut for sending. The last
// piece of the body is held back and goes out in one write with the end of
// the data: a lone ".\r\n" segment would wait for the server's delayed
// acknowledgement of the piece before it, on every transaction.
class MessageData {
public:
    explicit MessageData(std::size_t chunkSize) : chunkSize_(chunkSize) {}

    // Takes the next bytes of the message file; what may be sent now is
    // appended to ready (often nothing, never the last bytes taken).
    void Feed(std::string_view bytes, std::string& ready);
    // The held-back rest of the body and the end of the data, at most
    // chunkSize bytes, to be sent in one call.
    std::string Finish();

private:
    std::size_t Reserve() const;

    std::size_t chunkSize_;
    DotStuffingFilter filter_;
    std::string held_;
};

}  // namespace quillpost
