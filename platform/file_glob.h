#pragma once

#include <string>

namespace quillpost {

// True when the file name matches the shell pattern ("*", "?", "[...]").
bool MatchesFileGlob(const std::string& pattern, const std::string& name, bool caseSensitive);

}  // namespace quillpost
