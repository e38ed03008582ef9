#pragma once

#include <string>

namespace quillpost {

class ProgramSettings;

// The addresses behind the help popup's link commands, built from the
// program's settings file.
std::string HomePageLink(const ProgramSettings& settings);
std::string UpdatePageLink(const ProgramSettings& settings);
std::string SupportMailLink(const ProgramSettings& settings);
std::string RecommendationMailLink(const ProgramSettings& settings);

}  // namespace quillpost
