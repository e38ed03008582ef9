#include "platform/owned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/text.h"

namespace quillpost {

Result<void> CheckFileTrusted(const File& file, const std::string& path) {
    struct stat info {};
    if (::fstat(static_cast<int>(file.NativeHandle()), &info) != 0) return {};
    const std::string shown = EscapeControlCharacters(path);
    if (info.st_uid != ::geteuid()) {
        return Failure<>{shown +
                         " belongs to another user, so Quillpost does not read it. Remove it, or, if you trust "
                         "what it holds, make it yours (chown) and private (chmod 600)."};
    }
    if ((info.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return Failure<>{shown + " can be changed by other users (mode " + mode +
                         "), so Quillpost does not read it. Remove it, or, if you trust what it holds, make it private "
                         "(chmod 600)."};
    }
    return {};
}

Result<void> CheckFileTrusted(const std::string& path) {
    const File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) return {};
    return CheckFileTrusted(file, path);
}

}  // namespace quillpost
