/*
 * Works out how to start a program from its Linux .desktop file. XdgDataFolders gives the folders
 * to search, FindDesktopEntry locates the file in them, DesktopEntryExec picks the Exec line out
 * of the file's text, and LaunchArgumentsFromExec turns that line and a target into an argument
 * list. The functions share no state and don't call each other: the caller passes results along
 * and reads the file itself.
 */
#include "shell/desktop_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text.h"

namespace quillpost {
namespace {

// The field codes that stand for the file or address to open.
bool HoldsTargetCode(std::string_view word) {
    static constexpr std::string_view codes[] = {"%u", "%U", "%f", "%F", "%1"};
    for (const auto code : codes) {
        if (word.find(code) != std::string_view::npos) return true;
    }
    return false;
}

// Splits an Exec line into words: double quotes group, and inside them a
// backslash escapes ", `, $ and \.
std::vector<std::string> SplitExec(std::string_view exec, std::vector<bool>& quoted) {
    // Each word has an entry at the same index in quoted, telling whether quotes took part in it.
    // Words and quotes may touch: --name="a b" is one word, --name=a b. An unclosed quote runs to
    // the end of the line.
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, in_quotes = false, was_quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (in_quotes) {
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                in_quotes = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word) {
                words.push_back(word);
                quoted.push_back(was_quoted);
                word.clear();
                in_word = was_quoted = false;
            }
        } else if (c == '"') {
            // The opening quote already starts a word, so "" yields an empty word instead of
            // nothing.
            in_quotes = in_word = was_quoted = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) {
        words.push_back(word);
        quoted.push_back(was_quoted);
    }
    return words;
}

}  // namespace

std::optional<std::string> DesktopEntryExec(std::string_view entry_text) {
    bool in_entry_group = false;
    while (!entry_text.empty()) {
        const size_t end = entry_text.find('\n');
        const std::string_view line = TrimBlanks(entry_text.substr(0, end));
        entry_text = end == std::string_view::npos ? std::string_view{} : entry_text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Other groups, such as the [Desktop Action ...] ones, can have Exec lines of their
            // own; leaving the main group keeps those out.
            in_entry_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry_group) continue;
        const size_t equals = line.find('=');
        // The whole key is compared, so "TryExec" does not match.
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

std::optional<std::string> FindDesktopEntry(const std::string& desktop_id,
                                            const std::vector<std::string>& data_folders) {
    if (desktop_id.empty() || desktop_id.find('/') != std::string::npos) return std::nullopt;
    // With an error code, is_regular_file returns false instead of throwing, so a missing or
    // unreadable folder is simply passed over.
    std::error_code ec;
    for (const auto& folder : data_folders) {
        const std::filesystem::path applications = std::filesystem::path(folder) / "applications";
        const auto direct = applications / desktop_id;
        if (std::filesystem::is_regular_file(direct, ec)) return direct.string();
        // "vendor-app.desktop" may live at vendor/app.desktop.
        std::string nested = desktop_id;
        // Replaces one dash at a time: "a-b-c.desktop" is tried as a/b-c.desktop, then as
        // a-b/c.desktop. Both forms are tried in one folder before the next, so an earlier folder
        // wins.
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
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset, here and for XDG_DATA_DIRS.
    if (data_home && *data_home) {
        folders.emplace_back(data_home);
    } else if (home && *home) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // Empty items are skipped: "/a::/b" gives two folders.
        if (!dir.empty()) folders.emplace_back(dir);
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return folders;
}

}  // namespace quillpost
