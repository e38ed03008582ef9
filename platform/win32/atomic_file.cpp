/*
 * Replaces whole files by way of a temporary one, and creates missing chains of folders. New
 * content is written, flushed and closed under the temporary name before a single move puts it in
 * place, so a failed write leaves the old file as it was. The mode arguments have no effect here.
 */
#include "platform/atomic_file.h"

#include <windows.h>

#include "platform/file_io.h"
#include "platform/win32/wide.h"

namespace quillpost {

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned) {
    std::string temporary;
    // The prefix is the target's own path, which keeps the temporary file beside it: without
    // MOVEFILE_COPY_ALLOWED the move cannot cross volumes.
    File file = CreateUniqueFile(path + ".", temporary);
    if (!file.IsOpen()) return false;
    const bool written = file.WriteAll(bytes) && file.Flush() && file.Close();
    if (!written || !MoveFileExW(Widen(temporary).c_str(), Widen(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Must come before DeleteFileW, which can overwrite the last error.
        if (written) SetErrnoFromLastError();
        DeleteFileW(Widen(temporary).c_str());
        return false;
    }
    return true;
}

// Access comes from the folder's inherited rights.
unsigned UsualFileMode() { return 0666; }

bool CreateFolders(const std::string& path, unsigned) {
    if (path.empty()) return false;
    // Both separators count; a drive ("C:") or share root is never created.
    std::size_t start = 1;
    // The search starts after "C:\", so "C:\a\b" creates "C:\a" first and then the whole path.
    if (path.size() >= 2 && path[1] == ':') start = 3;
    if (path.starts_with("\\\\") || path.starts_with("//")) {
        const std::size_t server = path.find_first_of("\\/", 2);
        start = server == std::string::npos ? path.size() : path.find_first_of("\\/", server + 1);
        if (start == std::string::npos) start = path.size();
    }
    // Once no separator is left, substr takes the whole path, and the break below comes before
    // npos + 1 could wrap to 0 and start over.
    for (std::size_t slash = path.find_first_of("\\/", start);; slash = path.find_first_of("\\/", slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!CreateDirectoryW(Widen(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            SetErrnoFromLastError();
            return false;
        }
        if (slash == std::string::npos) break;
    }
    // ERROR_ALREADY_EXISTS is also reported when a plain file has the name, so the end result is
    // checked to be a folder.
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace quillpost
