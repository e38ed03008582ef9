// The vCard reader on address books as the common programs export them.
#include <gtest/gtest.h>

#include "recipients/vcard_reader.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

std::string Fixture(const char* name) { return std::string(QUILLPOST_VCARD_FIXTURES) + name; }

struct FixtureCase {
    const char* file;
    std::vector<VCardContact> contacts;
};

class VCardFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(VCardFixtures, ReadsEveryCardWithItsNameAndAddresses) {
    const Result<std::vector<VCardContact>> file = ReadVCardFile(Fixture(GetParam().file));
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_EQ(file->size(), GetParam().contacts.size());
    for (size_t i = 0; i < file->size(); ++i) {
        EXPECT_EQ((*file)[i].name, GetParam().contacts[i].name) << i;
        EXPECT_EQ((*file)[i].addresses, GetParam().contacts[i].addresses) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VCardFixtures,
                         ::testing::Values(
                             // Code page names, quoted-printable with a soft line break, UTF-8 in
                             // quoted-printable, a card with no address, a folded photo, an AGENT card.
                             FixtureCase{"outlook-2.1.vcf",
                                         {{"Jürgen Müller", {"Juergen.Mueller@example.de", "j.mueller@home.example"}},
                                          {"Renée Lefèvre (Atelier)", {"renee@atelier.example", "renee.l@example.fr"}},
                                          {"三 张", {"zhang.san@example.cn"}},  // N alone: given name first
                                          {"The Plumber", {}},
                                          {"Café Central", {"info@cafe.example"}}}},
                             // Grouped properties, escaped commas, N's parts, an empty EMAIL, an
                             // empty FN and a folded address.
                             FixtureCase{"contacts-3.0.vcf",
                                         {{"Dr. Ann Marie Smith, PhD", {"ann.smith@example.org", "ann@club.example"}},
                                          {"Bob O'Neil", {"bob@example.net"}},
                                          {"Cy Jones", {"cy.jones@example.com"}}}},
                             // A byte order mark, a fold inside a UTF-8 character, a quoted
                             // parameter with a colon, a group card, a name from N only.
                             FixtureCase{"thunderbird-4.0.vcf",
                                         {{"Zoë Ångström-Ōtani", {"zoe@example.se", "zoe.private@example.se"}},
                                          {"Garden Club Board", {}},
                                          {"Hiro Tanaka", {"@tanaka.example", "hiro@tanaka.example"}}}}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(VCardText, LineEndsFoldsAndEscapes) {
    struct Case {
        const char* text;
        VCardContact contact;
    };
    const Case cases[] = {
        // Bare CR line ends; lower-case names.
        {"begin:vcard\rversion:3.0\rfn:Ann\remail:ann@example.org\rend:vcard\r", {"Ann", {"ann@example.org"}}},
        // 2.1 folds at a blank and keeps it; 3.0 drops the one that marks the fold.
        {"BEGIN:VCARD\nVERSION:2.1\nFN:Ann\n Smith\nEND:VCARD\n", {"Ann Smith", {}}},
        {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann\n  Smith\nEND:VCARD\n", {"Ann Smith", {}}},
        // No character set and not UTF-8: Windows-1252 ("€" is 0x80 there).
        {"BEGIN:VCARD\nVERSION:2.1\nFN:Caf\xe9 \x80\nEND:VCARD\n", {"Café €", {}}},
        // A backslash escape, "mailto:" before an address, blanks around it.
        {"BEGIN:VCARD\nVERSION:4.0\nFN:a\\\\b\\;c\nEMAIL: mailto:x@example.org \nEND:VCARD\n",
         {"a\\b;c", {"x@example.org"}}},
        // Control characters, however encoded, become blanks in names and make an
        // address no address (the card's other addresses stay).
        {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Evil=0D=0ABcc: victim@x.test=00\n"
         "EMAIL;INTERNET;QUOTED-PRINTABLE:a@x.test=0D=0ABcc: victim@x.test\nEMAIL:ok@x.test\nEND:VCARD\n",
         {"Evil  Bcc: victim@x.test", {"ok@x.test"}}},
        {"BEGIN:VCARD\nVERSION:3.0\nFN:Two\\nLines\x1B[2J\nEMAIL:b\x1B@x.test\nEND:VCARD\n", {"Two Lines [2J", {}}},
        {"BEGIN:VCARD\nVERSION:2.1\nN;QUOTED-PRINTABLE:Doe=0A;Jane=C2=85\nEMAIL:n=\x7F@x.test\nEND:VCARD\n",
         {"Jane  Doe", {}}},
    };
    for (const Case& c : cases) {
        const auto contacts = ParseVCards(c.text);
        ASSERT_EQ(contacts.size(), 1u) << c.text;
        EXPECT_EQ(contacts[0], c.contact) << c.text;
    }
}

TEST(VCardFile, MissingEmptyAndForeignFilesAreReportedWithNoContacts) {
    TempDir folder;
    const std::string notes = folder.Write("notes.txt", "Ann, ann@example.org\n");
    const std::string cut = folder.Write("cut.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEMAIL:ann@example.org\n");
    for (const std::string& path : {folder.File("missing.vcf"), notes, cut}) {
        const Result<std::vector<VCardContact>> file = ReadVCardFile(path);
        ASSERT_FALSE(file) << path;
        EXPECT_NE(file.error().text.find("\"" + path + "\""), std::string::npos) << file.error().text;
    }
}

}  // namespace
}  // namespace quillpost::test
