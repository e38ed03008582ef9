#include "app/file_dialog_defaults.h"

#include <string_view>

#include "platform/path.h"

namespace quillpost {
namespace {

std::string FileNameFrom(std::string_view text) {
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool blank =
            byte < 0x20 || byte == 0x7f || std::string_view("/\\:*?\"<>| ").find(c) != std::string_view::npos;
        if (blank) {
            if (!name.empty() && name.back() != ' ') name += ' ';
        } else {
            name += c;
        }
    }
    if (name.size() > kProposedNameLimit) {
        size_t cut = kProposedNameLimit;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    const size_t first = name.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(" .");
    return name.substr(first, last - first + 1);
}

}  // namespace

std::string DialogStartFolder(const std::string& sourceFile, const std::string& documentsFolder) {
    if (const auto folder = DirectoryPart(sourceFile); folder && IsDirectory(*folder)) return *folder;
    return documentsFolder;
}

std::string ProposedMessageName(const std::string& subject, const std::string& sourceFile) {
    std::string name = FileNameFrom(subject);
    if (name.empty() && !sourceFile.empty()) {
        std::string file = FileNamePart(sourceFile);
        if (const auto extension = FileExtension(file)) file.resize(file.size() - extension->size());
        name = FileNameFrom(file);
    }
    return name.empty() ? std::string{} : name + ".eml";
}

}  // namespace quillpost
