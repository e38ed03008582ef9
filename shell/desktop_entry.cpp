#include "shell/desktop_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text.h"

namespace quillpost {
namespace {

// The field codes that stand for the file or address to open.
bool HoldsTargetCode(std::string_view word) {
    static constexpr std::string_view kCodes[] = {"%u", "%U", "%f", "%F", "%1"};
    for (const auto code : kCodes) {
        if (word.find(code) != std::string_view::npos) return true;
    }
    return false;
}

// Splits an Exec line into words: double quotes group, and inside them a
// backslash escapes ", `, $ and \.
std::vector<std::string> SplitExec(std::string_view exec, std::vector<bool>& quoted) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, inQuotes = false, wasQuoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
                quoted.push_back(wasQuoted);
                word.clear();
                inWord = wasQuoted = false;
            }
        } else if (c == '"') {
            inQuotes = inWord = wasQuoted = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
        quoted.push_back(wasQuoted);
    }
    return words;
}

}  // namespace

std::optional<std::string> DesktopEntryExec(std::string_view entryText) {
    bool inEntryGroup = false;
    while (!entryText.empty()) {
        const size_t end = entryText.find('\n');
        const std::string_view line = TrimBlanks(entryText.substr(0, end));
        entryText = end == std::string_view::npos ? std::string_view{} : entryText.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != "Exec") continue;
        return std::string(TrimBlanks(line.substr(equals + 1)));
    }
    return std::nullopt;
}

std::vector<std::string> LaunchArgumentsFromExec(std::string_view exec, const std::string& target) {
    std::vector<bool> quoted;
    std::vector<std::string> words = SplitExec(exec, quoted);
    std::vector<std::string> arguments;
    for (size_t i = 0; i < words.size(); ++i) {
        // The target's placeholder ends the line, also inside a word ("--url=%u").
        if (HoldsTargetCode(words[i])) break;
        // Other field codes (%i, %c, %k) expand to nothing here; %% is a percent sign.
        std::string argument;
        // A "%" takes the character after it along, whatever that is; a single "%" at the end of
        // the word stays.
        for (size_t k = 0; k < words[i].size(); ++k) {
            if (words[i][k] == '%' && k + 1 < words[i].size()) {
                if (words[i][k + 1] == '%') argument += '%';
                ++k;
            } else {
                argument += words[i][k];
            }
        }
        // A word that was only a field code, such as %i, disappears, while an empty word written
        // in quotes is passed on as an empty argument.
        if (!argument.empty() || quoted[i]) arguments.push_back(argument);
    }
    if (arguments.empty()) return {};
    // "viewer --new %u" becomes viewer, --new and the target; a line without a placeholder gets
    // the target at its end too.
    arguments.push_back(target);
    return arguments;
}

std::optional<std::string> FindDesktopEntry(const std::string& desktopId, const std::vector<std::string>& dataFolders) {
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::nullopt;
    std::error_code ec;
    for (const auto& folder : dataFolders) {
        const std::filesystem::path applications = std::filesystem::path(folder) / "applications";
        const auto direct = applications / desktopId;
        if (std::filesystem::is_regular_file(direct, ec)) return direct.string();
        // "vendor-app.desktop" may live at vendor/app.desktop.
        std::string nested = desktopId;
        for (size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
            std::string candidate = nested;
            candidate[dash] = '/';
            const auto path = applications / candidate;
            if (std::filesystem::is_regular_file(path, ec)) return path.string();
        }
    }
    return std::nullopt;
}

std::vector<std::string> XdgDataFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) {
        folders.emplace_back(dataHome);
    } else if (home && *home) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) folders.emplace_back(dir);
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return folders;
}

}  // namespace quillpost
