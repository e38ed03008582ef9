#include "platform/file_io.h"

namespace quillpost {

// Write takes what the system takes at once; the rest follows until all is written or a write fails.
bool File::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::int64_t written = Write(bytes.data(), bytes.size());
        if (written < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) return std::nullopt;
    return ReadRest(file);
}

std::optional<std::string> ReadRest(File& file) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::int64_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool IsUniqueNameEnding(std::string_view ending) {
    if (ending.size() != 6) return false;
    bool upper = false;
    bool other = false;
    for (char c : ending) {
        if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            other = true;
        } else {
            return false;
        }
    }
    return upper && other;
}

bool CopyFileContents(const std::string& from, const std::string& to) {
    // The source is opened first, so that a missing one does not create or empty the destination.
    File source = File::Open(from, FileAccess::Read);
    if (!source.IsOpen()) return false;
    File copy = File::Open(to, FileAccess::Write);
    if (!copy.IsOpen()) return false;
    char buffer[65536];
    for (;;) {
        const std::int64_t got = source.Read(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) break;
        if (!copy.WriteAll(std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
    }
    // Closing may be what reports a failed write, so its result decides success.
    return copy.Close();
}

}  // namespace quillpost
