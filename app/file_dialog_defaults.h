#pragma once

#include <string>

namespace quillpost {

// Where the composer's file dialogs start: the folder of the source file when
// that folder exists, else the documents folder (empty when unknown).
std::string DialogStartFolder(const std::string& sourceFile, const std::string& documentsFolder);

// The name the save dialog proposes for the message: the subject made into a
// file name, else the source file's name, with ".eml"; empty when neither
// gives one. Separators, control characters and the characters Windows keeps
// out of names become blanks; runs of blanks become one; blanks and dots at
// either end go; at most kProposedNameLimit bytes before ".eml", never cutting
// a UTF-8 character.
std::string ProposedMessageName(const std::string& subject, const std::string& sourceFile);

inline constexpr size_t kProposedNameLimit = 100;

}  // namespace quillpost
