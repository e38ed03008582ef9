#include "app/data_folder.h"

#include <filesystem>

namespace quillpost {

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
