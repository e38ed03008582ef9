#include "platform/program_settings.h"

#include <cstdlib>

#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/path.h"

namespace quillpost {

ProgramSettings ProgramSettings::Parse(std::string_view text) {
    ProgramSettings settings;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        // The last line may lack a newline. It needs its own case: npos + 1 wraps to 0, and the
        // same text would be parsed forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Splits at the first "=", so "a = b = c" stores "b = c" under "a". When a key is
        // repeated, the last line wins.
        settings.values_[std::string(TrimBlanks(line.substr(0, equals)))] =
            std::string(TrimBlanks(line.substr(equals + 1)));
    }
    return settings;
}

std::optional<ProgramSettings> ProgramSettings::LoadFile(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    return Parse(*text);
}

const ProgramSettings& ProgramSettings::Installed() {
    static const ProgramSettings installed = [] {
        if (const auto folder = ResourceFolder()) {
            if (auto loaded = LoadFile(*folder + "quillpost.conf")) return *loaded;
        }
        return ProgramSettings{};
    }();
    return installed;
}

std::string ContactSupportSentence(std::string_view supportAddress) {
    if (supportAddress.empty()) return {};
    return "To get help, please contact <" + std::string(supportAddress) + ">";
}

std::string InstalledSupportAddress() { return ProgramSettings::Installed().Value("support_address"); }

// A missing key and an empty value both give an empty string.
std::string ProgramSettings::Value(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string{} : found->second;
}

std::vector<std::string> ProgramSettings::List(std::string_view key) const {
    std::vector<std::string> items;
    const std::string whole = Value(key);
    // The views point into whole, which therefore has to outlive the loop. "a, ,b," yields "a" and
    // "b".
    std::string_view rest = whole;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = TrimBlanks(rest.substr(0, comma));
        if (!item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return items;
}

std::optional<std::string> ResourceFolder() {
    if (const char* override = std::getenv("QUILLPOST_RESOURCES"); override && *override) {
        std::string folder = override;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    const auto programFolder = ProgramFolder();
    if (!programFolder) return std::nullopt;
    return *programFolder + "../share/quillpost/";
}

}  // namespace quillpost
