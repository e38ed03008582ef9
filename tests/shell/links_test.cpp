#include <gtest/gtest.h>

#include <string>

#include "platform/program_settings.h"
#include "shell/links.h"

namespace quillpost {
namespace {

TEST(HelpLinks, AddressesComeFromTheProgramSettings) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "home_page = https://www.quillpost.example\n"
        "support_address = help@quillpost.example\n");
    EXPECT_EQ(HomePageLink(settings), "https://www.quillpost.example");
    EXPECT_EQ(UpdatePageLink(settings),
              std::string("https://www.quillpost.example/checkforupdates/?ver=") + "2.42&build=718");
    EXPECT_EQ(SupportMailLink(settings), "mailto:help@quillpost.example");
    EXPECT_EQ(RecommendationMailLink(settings),
              "mailto:?subject=Quillpost%20-%20very%20COOL%20application!!!"
              "&body=Download%20from%20https:%2F%2Fwww.quillpost.example");
}

// The values are encoded, so that what a setting holds cannot end the
// subject or body early or add fields of its own.
TEST(HelpLinks, ValuesInsideTheLinksAreEncoded) {
    const ProgramSettings settings = ProgramSettings::Parse(
        "home_page = https://www.quillpost.example/?from=app&lang=en#top\n"
        "support_address = help+desk@quillpost.example?cc=x\n");
    EXPECT_EQ(RecommendationMailLink(settings),
              "mailto:?subject=Quillpost%20-%20very%20COOL%20application!!!"
              "&body=Download%20from%20https:%2F%2Fwww.quillpost.example%2F%3Ffrom%3Dapp%26lang%3Den%23top");
    EXPECT_EQ(SupportMailLink(settings), "mailto:help%2Bdesk@quillpost.example%3Fcc%3Dx");
}

}  // namespace
}  // namespace quillpost
