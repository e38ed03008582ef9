#include "shell/links.h"

#include <cctype>
#include <string>
#include <string_view>

#include "platform/build_info.h"
#include "platform/program_settings.h"

namespace quillpost {
namespace {

// A value inside a link, percent-encoded: only letters, digits, "-._~" and
// the delimiters that a mail link may hold as they are ("!$'()*,;:@") stay.
// "+" is encoded too, as some mail programs read it as a space.
std::string LinkValue(std::string_view text) {
    static constexpr std::string_view kKept = "-._~!$'()*,;:@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 128) {
            encoded += c;
        } else if (kKept.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string WithTrailingSlash(std::string address) {
    if (!address.empty() && address.back() != '/') address += '/';
    return address;
}

}  // namespace

std::string HomePageLink(const ProgramSettings& settings) { return settings.Value("home_page"); }

std::string UpdatePageLink(const ProgramSettings& settings) {
    return WithTrailingSlash(HomePageLink(settings)) + "checkforupdates/?ver=" + LinkValue(ProgramVersion()) +
           "&build=" + std::to_string(ProgramBuild());
}

std::string SupportMailLink(const ProgramSettings& settings) {
    return "mailto:" + LinkValue(settings.Value("support_address"));
}

// Encoded, so that the mail program gets the whole subject and body even
// where the home page address holds "&", "?" or "#".
std::string RecommendationMailLink(const ProgramSettings& settings) {
    return "mailto:?subject=" + LinkValue("Quillpost - very COOL application!!!") +
           "&body=" + LinkValue("Download from " + HomePageLink(settings));
}

}  // namespace quillpost
