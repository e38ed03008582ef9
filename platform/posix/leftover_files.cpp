#include "platform/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

namespace quillpost {
namespace {

// Removes the entry when it is a leftover; true when it did.
bool RemoveIfLeftover(int folder, const char* name) {
    struct stat entry {};
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != ::geteuid() || entry.st_mtime > std::time(nullptr) - kLeftoverAgeSeconds) {
        return false;
    }
    const File file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) return false;
    const int fd = static_cast<int>(file.NativeHandle());
    // A running holder keeps its shared lock for as long as it uses the file.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    struct stat opened {};
    // Still the entry that was looked at, not one put in its place meanwhile.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

struct ListingCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

std::size_t RemoveLeftovers(const std::string& folder, std::string_view start) {
    const std::unique_ptr<DIR, ListingCloser> listing(::opendir(folder.c_str()));
    if (!listing) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() <= start.size() || name.substr(0, start.size()) != start ||
            !IsUniqueNameEnding(name.substr(start.size()))) {
            continue;
        }
        if (RemoveIfLeftover(::dirfd(listing.get()), entry->d_name)) ++removed;
    }
    return removed;
}

}  // namespace

HeldFile::HeldFile(const std::string& path)
    : file_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    if (file_.IsOpen() && ::flock(static_cast<int>(file_.NativeHandle()), LOCK_SH) != 0) file_.Close();
}

std::size_t RemoveLeftoverTemporaryFiles(std::string_view prefix) { return RemoveLeftovers(TemporaryFolder(), prefix); }

std::size_t RemoveLeftoverUniqueFiles(const std::string& prefix) {
    const std::size_t slash = prefix.find_last_of('/');
    if (slash == std::string::npos) return RemoveLeftovers(".", prefix);
    return RemoveLeftovers(slash == 0 ? "/" : prefix.substr(0, slash), std::string_view(prefix).substr(slash + 1));
}

}  // namespace quillpost
