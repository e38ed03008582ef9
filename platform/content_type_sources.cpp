/*
 * Looks up the content type of a file extension in two kinds of system text files. The
 * constructors read the given paths in order, skip files that cannot be read and hand the text to
 * AddText, which splits it with ForEachLine. MimeTypesFiles keeps a map in which later entries
 * win, while SharedMimeInfoGlobs keeps a list that Find searches for the highest weight. The order
 * of the paths therefore matters to both, in opposite directions.
 */
#include "platform/content_type_sources.h"
#include "platform/file_glob.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cstdlib>

namespace quillpost {
namespace {

// Calls visit for every line of text, without its line end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A CRLF file leaves a '\r' here, which would otherwise become part of the line's last
        // word or pattern.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME both give an empty text, which the callers take as having no home
    // folder instead of building a path at the root.
    return home && *home ? std::string(home) : std::string();
}

}  // namespace

MimeTypesFiles::MimeTypesFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (const auto text = ReadWholeFile(path)) AddText(*text);
    }
}

std::vector<std::string> MimeTypesFiles::SystemPaths() {
    std::vector<std::string> paths{"/etc/mime.types"};
    if (const std::string home = HomeFolder(); !home.empty()) paths.push_back(home + "/.mime.types");
    return paths;
}

void MimeTypesFiles::AddText(std::string_view text) {
    ForEachLine(text, [this](std::string_view line) {
        line = line.substr(0, line.find('#'));
        std::string type;
        while (!line.empty()) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const size_t end = line.find_first_of(" \t");
            const std::string_view word = line.substr(0, end);
            // The first word is the type and the others are its extensions: "text/html html HTM"
            // stores html and htm. A type without extensions adds nothing.
            if (type.empty()) {
                type = word;
            } else {
                types_[LowerAscii(word)] = type;
            }
            line.remove_prefix(end == std::string_view::npos ? line.size() : end);
        }
    });
}

std::optional<std::string> MimeTypesFiles::Find(std::string_view dottedExtension) const {
    if (dottedExtension.empty() || dottedExtension.front() != '.') return std::nullopt;
    const auto found = types_.find(LowerAscii(dottedExtension.substr(1)));
    if (found == types_.end()) return std::nullopt;
    return found->second;
}

SharedMimeInfoGlobs::SharedMimeInfoGlobs(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (const auto text = ReadWholeFile(path)) AddText(*text);
    }
}

std::vector<std::string> SharedMimeInfoGlobs::SystemPaths() {
    std::vector<std::string> folders;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        folders.emplace_back(dataHome);
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        folders.push_back(home + "/.local/share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        // Empty entries, as in "/a::/b", are skipped; they would otherwise give the path
        // "/mime/globs2".
        if (const std::string_view dir = dirs.substr(0, colon); !dir.empty()) folders.emplace_back(dir);
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders) paths.push_back(folder + "/mime/globs2");
    return paths;
}

void SharedMimeInfoGlobs::AddText(std::string_view text) {
    ForEachLine(text, [this](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        // The type lies between the first two colons. In "50:text/plain:*.txt" these are at 2 and
        // 13, so the type is the 10 characters from position 3, and the pattern starts at 14.
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) return;
        const std::string weightText(line.substr(0, first));
        char* end = nullptr;
        const long weight = std::strtol(weightText.c_str(), &end, 10);
        // The weight must be a number with nothing after it; an empty or partly numeric one drops
        // the line.
        if (end == weightText.c_str() || *end != '\0') return;
        std::string_view rest = line.substr(second + 1);
        const size_t third = rest.find(':');
        const std::string_view pattern = rest.substr(0, third);
        const std::string_view flags = third == std::string_view::npos ? "" : rest.substr(third + 1);
        // Only extension globs can answer an extension.
        if (pattern.size() < 3 || pattern.substr(0, 2) != "*.") return;
        globs_.push_back(Glob{static_cast<int>(weight), std::string(line.substr(first + 1, second - first - 1)),
                              std::string(pattern), flags.find("cs") != std::string_view::npos});
    });
}

std::optional<std::string> SharedMimeInfoGlobs::Find(std::string_view dottedExtension) const {
    if (dottedExtension.empty() || dottedExtension.front() != '.') return std::nullopt;
    // The patterns describe whole file names, so the extension gets a made-up stem: ".txt" is
    // tried as "x.txt" and matches "*.txt".
    const std::string name = std::string("x").append(dottedExtension);
    const Glob* best = nullptr;
    for (const Glob& glob : globs_) {
        // Skipping equal weights keeps the earliest match, since globs_ is in reading order. It
        // also spares the pattern match for entries that could not win.
        if (best && glob.weight <= best->weight) continue;
        if (MatchesFileGlob(glob.pattern, name, glob.caseSensitive)) best = &glob;
    }
    if (!best) return std::nullopt;
    return best->type;
}

}  // namespace quillpost
