/*
 * Replaces a file so that other programs see either its old content or the whole new one, and
 * creates folders. The new bytes go to a unique file beside the target, are flushed, and only then
 * take the target's name by rename.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace quillpost {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string temporary;
    File file = CreateUniqueFile(path + ".", temporary);
    if (!file.IsOpen()) return false;
    // Flushing comes before the rename, so that after a crash the name does not lead to unwritten
    // bytes. fchmod sets the exact mode, whatever the umask.
    const bool written = ::fchmod(static_cast<int>(file.NativeHandle()), static_cast<mode_t>(mode)) == 0 &&
                         file.WriteAll(bytes) && file.Flush() && file.Close();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is only durable once the folder's entry is on disk too.
    File folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) folder.Flush();
    return true;
}

unsigned UsualFileMode() {
    // The umask can only be read by setting it, so it is put back at once; 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool CreateFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Starts at 1 to pass over a root slash: "/a/b" makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    // mkdir reports EEXIST for a plain file too, so the result is checked.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace quillpost
