#include "platform/user_folders.h"

namespace quillpost {

std::string DocumentsFolderFromUserDirs(std::string_view userDirs, const std::string& home) {
    if (home.empty()) return {};
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    while (!userDirs.empty()) {
        const size_t end = userDirs.find('\n');
        std::string_view line = userDirs.substr(0, end);
        userDirs = end == std::string_view::npos ? std::string_view{} : userDirs.substr(end + 1);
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

}  // namespace quillpost
