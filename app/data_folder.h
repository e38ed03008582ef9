#pragma once

#include <string>
#include <string_view>

#include "platform/user_folders.h"

namespace quillpost {

// Makes the data folder "Quillpost/" inside the documents folder (creating
// the documents folder too when it is missing) and gives the path of
// SentEmails.txt in it. Empty when the documents folder is unknown. The file
// itself is not created.
std::string PrepareSentAddressesPath(const std::string& documentsFolder);

}  // namespace quillpost
