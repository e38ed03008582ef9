#include "platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win32/wide.h"

namespace quillpost {
namespace {

std::optional<std::string> KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> folder;
    // An empty path becomes nullopt, which WithSeparator relies on when it calls back().
    if (SUCCEEDED(result) && path && *path) folder = Narrow(path);
    // Needed after a failure too; a null pointer is allowed.
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::string> WithSeparator(std::optional<std::string> folder) {
    if (folder && folder->back() != '\\' && folder->back() != '/') *folder += '\\';
    return folder;
}

}  // namespace

std::optional<std::string> UserConfigFolder() { return WithSeparator(KnownFolder(FOLDERID_RoamingAppData)); }

std::optional<std::string> UserDataFolder() { return WithSeparator(KnownFolder(FOLDERID_LocalAppData)); }

std::optional<std::string> UserCacheFolder() { return WithSeparator(KnownFolder(FOLDERID_LocalAppData)); }

std::optional<std::string> HomeFolder() { return KnownFolder(FOLDERID_Profile); }

std::string UserDocumentsFolder() { return KnownFolder(FOLDERID_Documents).value_or(std::string()); }

}  // namespace quillpost
