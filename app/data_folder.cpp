#include "app/data_folder.h"

#include "platform/atomic_file.h"
#include "platform/path.h"

namespace quillpost {

std::string PrepareSentAddressesPath(const std::string& documentsFolder) {
    if (documentsFolder.empty()) return {};
    std::string folder = documentsFolder;
    const char separator = kPathSeparators.front();
    if (kPathSeparators.find(folder.back()) == std::string_view::npos) folder += separator;
    folder += "Quillpost";
    folder += separator;
    // A folder that exists already, or one that cannot be made, is no error here:
    // sending finds out whether the file can be written.
    CreateFolders(folder, 0777);
    return folder + "SentEmails.txt";
}

}  // namespace quillpost
