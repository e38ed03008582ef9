/*
 * Records a batch of addresses by joining them into one string and writing it at once.
 */
#include "delivery/sent_addresses_writer.h"

#include "platform/file_io.h"

namespace quillpost {

bool AppendSentAddresses(const std::string& sentFilePath, const AddressList& addresses) {
    File file = File::Open(sentFilePath, FileAccess::Append);
    if (!file.IsOpen()) return false;
    std::string lines;
    for (const std::string& address : addresses) {
        lines += address;
        lines += "\r\n";
    }
    const bool written = file.WriteAll(lines);
    // Close stands first so that it also runs after a failed write.
    return file.Close() && written;
}

}  // namespace quillpost
