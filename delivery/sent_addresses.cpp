#include "delivery/sent_addresses.h"

#include <string_view>

#include "mime/recipient_parsing.h"
#include "platform/file_io.h"
#include "platform/owned_file.h"

namespace quillpost {

Result<void> LoadSentAddresses(const std::string& path, SkipSet& skipSet) {
    File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) return {};
    if (Result<void> trusted = CheckFileTrusted(file, path); !trusted) return trusted;
    // Pieces of at most 1023 bytes, each up to and including a line feed;
    // a NUL byte ends the piece as it ends any C text.
    constexpr std::size_t kPiece = 1023;
    std::string buffered;
    std::size_t start = 0;
    bool ended = false;
    for (;;) {
        const std::size_t lineFeed = buffered.find('\n', start);
        std::size_t end = lineFeed == std::string::npos ? buffered.size() : lineFeed + 1;
        if (end - start > kPiece) end = start + kPiece;
        if (lineFeed == std::string::npos && end - start < kPiece && !ended) {
            // Not a whole piece yet: read on.
            buffered.erase(0, start);
            start = 0;
            char block[65536];
            const std::int64_t got = file.Read(block, sizeof block);
            if (got <= 0) {
                ended = true;
            } else {
                buffered.append(block, static_cast<std::size_t>(got));
            }
            continue;
        }
        if (end == start) return {};
        std::string_view piece(buffered.data() + start, end - start);
        piece = piece.substr(0, piece.find('\0'));
        const std::string_view line = CutAtLineEnd(piece);
        if (!line.empty()) skipSet.Insert(line);
        start = end;
    }
}

}  // namespace quillpost
