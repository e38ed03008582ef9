#pragma once

#include <string>

#include "mime/recipient_parsing.h"

namespace quillpost {

// Appends each address and CR LF to the sent-addresses file, creating it when
// missing. A file that cannot be opened is left alone; returns whether all
// lines were written.
bool AppendSentAddresses(const std::string& sentFilePath, const AddressList& addresses);

}  // namespace quillpost
