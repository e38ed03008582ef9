#pragma once

#include <string>

#include "mime/mail_type.h"

namespace quillpost {

// The seven message fields of the composer as they are stored, under the same
// names (MailType as its number); the composer's draft is made of them.
struct MessageFields {
    quillpost::MailType MailType = quillpost::MailType::Html;
    std::string SourceFile;
    std::string MailSubject;
    std::string MailFrom;
    std::string MailTo;
    std::string MailCc;
    std::string MailBcc;

    bool operator==(const MessageFields&) const = default;
};

}  // namespace quillpost
