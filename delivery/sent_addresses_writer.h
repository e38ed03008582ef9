#pragma once

#include <string>

#include "mime/recipient_parsing.h"

namespace quillpost {

// Appends each address and CR LF to the sent-addresses file, creating it when
// missing. Returns whether all lines were written: false also when the file
// cannot be opened (a missing folder, a folder in its place).
bool AppendSentAddresses(const std::string& sentFilePath, const AddressList& addresses);

}  // namespace quillpost
