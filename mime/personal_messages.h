#pragma once

#include <cstddef>
#include <string>

namespace quillpost {

// The messages of a send in which every recipient gets one of their own (a
// mail merge): one transaction per recipient, each with its own message.
class PersonalMessages {
public:
    virtual ~PersonalMessages() = default;
    // The whole message of the recipient at index in the job's list, in place
    // of what message held. Called on the session's thread.
    virtual void MessageFor(std::size_t index, std::string& message) const = 0;
};

}  // namespace quillpost
