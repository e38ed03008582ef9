#pragma once

#include <string>
#include <vector>

namespace quillpost {

// Appends each address and CR LF to the sent-addresses file, creating it when
// missing. A file that cannot be opened is left alone; returns whether all
// lines were written.
bool AppendSentAddresses(const std::string& sentFilePath, const std::vector<std::string>& addresses);

}  // namespace quillpost
