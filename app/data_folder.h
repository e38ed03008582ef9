#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// The documents folder named by XDG_DOCUMENTS_DIR in a user-dirs.dirs text
// ("$HOME/..." or an absolute path), else home + "/Documents". Empty when no
// home folder is known.
std::string DocumentsFolderFromUserDirs(std::string_view user_dirs, const std::string& home);

// The user's documents folder, by $XDG_CONFIG_HOME/user-dirs.dirs; it may not
// exist yet.
std::string UserDocumentsFolder();

// Makes the data folder "Quillpost/" inside the documents folder (creating
// the documents folder too when it is missing) and gives the path of
// SentEmails.txt in it. Empty when the documents folder is unknown. The file
// itself is not created.
std::string PrepareSentAddressesPath(const std::string& documents_folder);

}  // namespace quillpost
