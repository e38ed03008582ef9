#include "app/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/user_folders.h"

namespace quillpost {

std::string DocumentsFolderFromUserDirs(std::string_view user_dirs, const std::string& home) {
    if (home.empty()) return {};
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    while (!user_dirs.empty()) {
        const size_t end = user_dirs.find('\n');
        std::string_view line = user_dirs.substr(0, end);
        user_dirs = end == std::string_view::npos ? std::string_view{} : user_dirs.substr(end + 1);
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        const size_t quote = line.rfind('"');
        if (quote == std::string_view::npos) continue;
        std::string value(line.substr(0, quote));
        if (value.rfind("$HOME", 0) == 0) value = base + value.substr(5);
        // "$HOME/" alone means no documents folder of its own: the default applies.
        if (value.empty() || value.front() != '/' || value == base || value == base + "/") continue;
        return value;
    }
    return base + "/Documents";
}

std::string UserDocumentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    std::string text;
    if (const auto config = UserConfigFolder()) {
        std::ifstream in(*config + "user-dirs.dirs", std::ios::binary);
        if (in) text.assign(std::istreambuf_iterator<char>(in), {});
    }
    return DocumentsFolderFromUserDirs(text, home);
}

std::string PrepareSentAddressesPath(const std::string& documents_folder) {
    if (documents_folder.empty()) return {};
    std::string folder = documents_folder;
    if (folder.back() != '/') folder += '/';
    folder += "Quillpost/";
    // A folder that exists already, or one that cannot be made, is no error here:
    // sending finds out whether the file can be written.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder + "SentEmails.txt";
}

}  // namespace quillpost
