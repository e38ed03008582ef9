#include "delivery/sent_addresses_writer.h"

#include <cstdio>

namespace quillpost {

bool AppendSentAddresses(const std::string& sentFilePath, const AddressList& addresses) {
    std::FILE* file = std::fopen(sentFilePath.c_str(), "ab");
    if (!file) return false;
    std::string lines;
    for (const std::string& address : addresses) {
        lines += address;
        lines += "\r\n";
    }
    bool written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace quillpost
