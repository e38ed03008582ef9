#pragma once

#include <string>

#include "mime/mail_type.h"

namespace quillpost {

// The seven message fields of the composer as they are stored, under the same
// names (MailType as its number); the composer's draft is made of them.
struct MessageFields {
    quillpost::MailType mailType = quillpost::MailType::Html;
    std::string sourceFile;
    std::string mailSubject;
    std::string mailFrom;
    std::string mailTo;
    std::string mailCc;
    std::string mailBcc;

    bool operator==(const MessageFields&) const = default;
};

}  // namespace quillpost
