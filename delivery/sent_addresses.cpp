#include "delivery/sent_addresses.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "delivery/recipient_parsing.h"

namespace quillpost {

void LoadSentAddresses(const std::string& path, SkipSet& skipSet) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return;
    // Pieces of at most 1023 bytes, each up to and including a line feed;
    // a NUL byte ends the piece as it ends any C text.
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file.get())) {
        const std::string_view line = CutAtLineEnd(std::string_view(buffer, std::strlen(buffer)));
        if (!line.empty()) skipSet.Insert(line);
    }
}

}  // namespace quillpost
