#pragma once

#include <cstdint>
#include <string>

namespace quillpost {

// The seven message fields of the composer, stored under the same names; the
// send job reads all but MailType.
struct MessageFields {
    int32_t MailType = 0;  // 0 HTML, 1 plain text
    std::string SourceFile;
    std::string MailSubject;
    std::string MailFrom;
    std::string MailTo;
    std::string MailCc;
    std::string MailBcc;

    bool operator==(const MessageFields&) const = default;
};

}  // namespace quillpost
