/*
 * Matches a file name against a shell pattern with fnmatch, ignoring letter case on request.
 */
#include "platform/file_glob.h"

#include <fnmatch.h>

namespace quillpost {

bool MatchesFileGlob(const std::string& pattern, const std::string& name, bool caseSensitive) {
    return fnmatch(pattern.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) == 0;
}

}  // namespace quillpost
