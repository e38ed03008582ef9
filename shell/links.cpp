#include "shell/links.h"

#include "platform/build_info.h"
#include "platform/program_settings.h"

namespace quillpost {
namespace {

std::string WithTrailingSlash(std::string address) {
    if (!address.empty() && address.back() != '/') address += '/';
    return address;
}

}  // namespace

std::string HomePageLink(const ProgramSettings& settings) { return settings.Value("home_page"); }

std::string UpdatePageLink(const ProgramSettings& settings) {
    return WithTrailingSlash(HomePageLink(settings)) + "checkforupdates/?ver=" + ProgramVersion() +
           "&build=" + settings.Value("program_build");
}

std::string SupportMailLink(const ProgramSettings& settings) {
    return "mailto:" + settings.Value("support_address");
}

// Passed to the mail program as it stands, spaces included, as the desktop's
// URL openers take it.
std::string RecommendationMailLink(const ProgramSettings& settings) {
    return "mailto:?subject=Quillpost - very COOL application!!!&body=Download from " + HomePageLink(settings);
}

}  // namespace quillpost
