#include "mime/message_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mime/file_streams.h"
#include "mime/header_encoding.h"
#include "mime/text_message_writer.h"
#include "tests/mime/mime_test_support.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::FixedEnvironment;

TEST(MakeBoundary, GuidFieldsInHexWithoutLeadingZeros) {
    TextMessageWriter writer;
    MessageEnvironment environment = FixedEnvironment();
    environment.newGuid = [] {
        // Leading zeros are dropped in each field and in each of the eight bytes on its own:
        // 0x0ABCDEF0 gives ABCDEF0, and the bytes 00 01 0A FF 10 00 7F 80 give 0, 1, A, FF, 10, 0,
        // 7F, 80, joined as 01AFF1007F80.
        return Guid{0x0ABCDEF0, 0x000F, 0x4000, {0x00, 0x01, 0x0A, 0xFF, 0x10, 0x00, 0x7F, 0x80}};
    };
    writer.SetEnvironment(environment);
    EXPECT_EQ(writer.MakeBoundary(), "----=_NextPart_ABCDEF0_F_4000_01AFF1007F80");
}

TEST(MakeBoundary, TickCountAndRandomValuesWithoutGuid) {
    TextMessageWriter writer;
    MessageEnvironment environment = FixedEnvironment();
    // An empty optional sends MakeBoundary to the tick count, ABCD, and five random values. In hex
    // 100 to 104 are 64 to 68, so 104 and 103 become the fields 68 and 67, and the other three run
    // together as 666564.
    environment.newGuid = [] { return std::optional<Guid>(); };
    writer.SetEnvironment(environment);
    // Random values 100..104 are drawn in order and written last drawn first.
    EXPECT_EQ(writer.MakeBoundary(), "----=_NextPart_ABCD_68_67_666564");
}

TEST(MakeBoundary, SystemBoundariesDiffer) {
    TextMessageWriter writer;
    const std::string first = writer.MakeBoundary();
    EXPECT_EQ(first.rfind("----=_NextPart_", 0), 0u);
    EXPECT_NE(first, writer.MakeBoundary());
}

TEST(FormatDate, OffsetInForceOnTheDate) {
    struct Case {
        const char* zone;
        std::time_t when;
        const char* text;
    };
    // Jan 15 2027 12:00 UTC and Jul 14 2027 12:00 UTC.
    const std::time_t winter = 1800014400;
    const std::time_t summer = 1815566400;
    const std::vector<Case> cases = {
        // One hour behind UTC, with summer time one hour ahead of that.
        {"XST1XDT,M3.5.0,M10.5.0", winter, "Fri, 15 Jan 2027 11:00:00 -0100"},
        {"XST1XDT,M3.5.0,M10.5.0", summer, "Wed, 14 Jul 2027 12:00:00 +0000"},
        {"UTC0", test::kFixedNow, "Tue, 05 Jan 2027 14:03:09 +0000"},
        {"IST-5:30", winter, "Fri, 15 Jan 2027 17:30:00 +0530"},
        {"NST3:30", winter, "Fri, 15 Jan 2027 08:30:00 -0330"},
        {"XST-13", winter, "Sat, 16 Jan 2027 01:00:00 +1300"},
    };
    for (const Case& c : cases) {
        const test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(FormatDate(c.when), c.text) << c.zone;
    }
}

TEST(FormatDate, WriterUsesItsClock) {
    const test::ScopedTimeZone zone("UTC0");
    TextMessageWriter writer;
    writer.SetEnvironment(FixedEnvironment());
    EXPECT_EQ(writer.FormatDate(), test::kFixedDate);
}

TEST(NormalizeLineEnds, EveryLineEndBecomesCrLf) {
    // Only an LF without a CR before it gains one, and a lone CR stays as it is. The case with a
    // NUL gives its lengths, 4 and 5, because a string made from the bare literal would end at the
    // NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
        {"a\rb", "a\rb"},
        {"\n\r", "\r\n\r"},
        {"\r\r\n", "\r\r\n"},
        {std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(NormalizeLineEnds(input), expected);
}

// The page is read in pieces: a CR LF split between two reads is still one line end.
TEST(ReadNormalizedText, LineEndsAcrossReadsAsInOneText) {
    std::string bytes(3 * 65536 + 7, 'a');
    std::mt19937 generator(5);
    for (char& c : bytes) {
        const unsigned pick = generator() % 8;
        c = pick == 0 ? '\n' : pick == 1 ? '\r' : 'a';
    }
    bytes[65535] = '\r';
    bytes[65536] = '\n';
    bytes[2 * 65536 - 1] = 'a';
    bytes[2 * 65536] = '\n';
    test::TempDir dir;
    std::optional<InputFile> file = InputFile::Open(dir.Write("page.html", bytes));
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadNormalizedText(*file), NormalizeLineEnds(bytes));
}

TEST(HeaderLine, ShortValuesStayByteForByte) {
    EXPECT_EQ(FormatHeaderLine("Subject", ""), "Subject: \r\n");
    EXPECT_EQ(FormatHeaderLine("Subject", "  Caf\xC3\xA9 \"50%\"  "), "Subject:   Caf\xC3\xA9 \"50%\"  \r\n");
    EXPECT_EQ(FormatHeaderLine("To", "a@b.example; c@d.example,"), "To: a@b.example; c@d.example,\r\n");
    // "To: " takes 4 of the 998 bytes a line may have before its CR LF, so this value just fits.
    // One more byte makes the line fold, as LongLinesAreFolded checks.
    const std::string longest(998 - 4, 'x');
    EXPECT_EQ(FormatHeaderLine("To", longest), "To: " + longest + "\r\n");
}

TEST(HeaderLine, LineBreaksInValuesBecomeSpaces) {
    EXPECT_EQ(FormatHeaderLine("Subject", "a\r\nb\rc\nd"), "Subject: a b c d\r\n");
    // Each CR LF pair becomes one space, so the two pairs leave two. Kept as they were, they would
    // end the header block and turn the rest of the value into lines of its own.
    EXPECT_EQ(FormatHeaderLine("From", "x\r\n\r\nBcc: y@z.example"), "From: x  Bcc: y@z.example\r\n");
    EXPECT_EQ(SingleLineValue("\n"), " ");
}

// Checks RFC 5322's line limit and that unfolding gives back the line.
void ExpectFoldedLine(const std::string& folded, const std::string& unfoldedLine, bool tabsAdded) {
    ASSERT_GE(folded.size(), 2u);
    ASSERT_EQ(folded.substr(folded.size() - 2), "\r\n");
    const std::string body = folded.substr(0, folded.size() - 2);
    std::size_t start = 0;
    int lines = 0;
    for (;;) {
        const std::size_t end = body.find("\r\n", start);
        const std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 998u);
        EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos) << "a line of blanks alone";
        if (lines > 0) {
            EXPECT_TRUE(line[0] == ' ' || line[0] == '\t') << "continuation must start with a blank";
        }
        ++lines;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // A value that was never folded would pass the checks above, so at least one fold is required.
    EXPECT_GT(lines, 1);
    std::string unfolded = body;
    // Folds before a blank are a bare CR LF, also where tabs are added elsewhere.
    for (const std::string fold : {tabsAdded ? "\r\n\t" : "\r\n", "\r\n"}) {
        // Where tabs were added, CR LF tab is taken out first. Taking out the bare CR LF first
        // would leave the added tabs behind in the text.
        for (std::size_t at; (at = unfolded.find(fold)) != std::string::npos;) unfolded.erase(at, fold.size());
    }
    EXPECT_EQ(unfolded, unfoldedLine);
}

TEST(HeaderLine, LongLinesAreFolded) {
    std::string addresses;
    for (int i = 0; i < 200; ++i) addresses += "person" + std::to_string(i) + "@example.org, ";
    ExpectFoldedLine(FormatHeaderLine("To", addresses), "To: " + addresses, false);

    std::string packed;
    for (int i = 0; i < 200; ++i) packed += "person" + std::to_string(i) + "@example.org;";
    ExpectFoldedLine(FormatHeaderLine("Cc", packed), "Cc: " + packed, true);

    const std::string word(2500, 'x');
    ExpectFoldedLine(FormatHeaderLine("Subject", word), "Subject: " + word, true);

    std::string letters;
    for (int i = 0; i < 700; ++i) letters += "\xC3\xA9";  // never cut inside a UTF-8 letter
    const std::string folded = FormatHeaderLine("Subject", letters);
    ExpectFoldedLine(folded, "Subject: " + letters, true);
    EXPECT_EQ(folded.find("\xC3\r\n"), std::string::npos);

    EXPECT_NE(FormatHeaderLine("To", std::string(998 - 3, 'x')).find("\r\n\t"), std::string::npos);

    // A run of blanks where the line is folded never becomes a line of its own.
    const std::string run = std::string(985, 'a') + std::string(20, ' ') + std::string(1500, 'b');
    ExpectFoldedLine(FormatHeaderLine("Subject", run), "Subject: " + run, true);
    // Trailing blanks are dropped once the line is too long, rather than folded onto a line alone.
    const std::string trailing = std::string(500, 'a') + " " + std::string(493, 'b');
    EXPECT_EQ(FormatHeaderLine("To", trailing + " "), "To: " + trailing + "\r\n");
    ExpectFoldedLine(FormatHeaderLine("To", addresses + std::string(1200, ' ')),
                     "To: " + addresses.substr(0, addresses.size() - 1), false);
}

TEST(AddressListLine, EntriesAsAnRfc5322List) {
    struct Case {
        AddressEntries entries;
        std::string line;
    } cases[] = {
        {{}, "To: \r\n"},
        {{{"", "a@x.test"}}, "To: a@x.test\r\n"},
        {{{"Ann Lee", "a@x.test"}, {"", "b@x.test"}, {"", "someone"}}, "To: Ann Lee <a@x.test>, b@x.test, someone\r\n"},
        // Names that are not atoms alone are quoted; non-ASCII ones are encoded words.
        {{{"J. Doe", "j@x.test"}, {"a \"q\" \\ b", "q@x.test"}, {"o'neil", "o@x.test"}},
         "To: \"J. Doe\" <j@x.test>, \"a \\\"q\\\" \\\\ b\" <q@x.test>, o'neil <o@x.test>\r\n"},
        {{{"Zo\xC3\xAB Ann", "zoe@x.test"}, {"", "b@x.test"}},
         "To: =?utf-8?Q?Zo=C3=AB_Ann?= <zoe@x.test>, b@x.test\r\n"},
        {{{"M\xC3\xBCller, Hans", "h@x.test"}}, "To: =?utf-8?Q?M=C3=BCller=2C_Hans?= <h@x.test>\r\n"},
        // Past 76 characters the line folds after a comma.
        {{{"Zo\xC3\xAB Ann", "zoe@x.test"}, {"M\xC3\xBCller, Hans", "h@x.test"}},
         "To: =?utf-8?Q?Zo=C3=AB_Ann?= <zoe@x.test>,\r\n =?utf-8?Q?M=C3=BCller=2C_Hans?= <h@x.test>\r\n"},
        // A local part that is not a dot-atom is quoted, so that readers take it whole.
        {{{"", "a..b@x.test"}, {"", "a:b@x.test"}, {"", "@x.test"}, {"N", "b\xC3\xA9@x.test"}},
         "To: \"a..b\"@x.test, \"a:b\"@x.test, \"\"@x.test, N <b\xC3\xA9@x.test>\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAddressListLine("To", c.entries), c.line) << c.line;
}

TEST(AddressListLine, LongListsFoldAfterCommasIntoShortLines) {
    AddressEntries entries;
    std::string unfolded = "Cc:";
    for (int i = 0; i < 60; ++i) {
        const std::string address = "person" + std::to_string(i) + "@example.org";
        entries.push_back({i % 3 == 0 ? "" : "Person Number " + std::to_string(i), address});
        unfolded +=
            (i > 0 ? ", " : " ") + (i % 3 == 0 ? address : "Person Number " + std::to_string(i) + " <" + address + ">");
    }
    // A name too long for one line folds between its words.
    entries.push_back({"A Very Long Display Name Made Of Many Words That Cannot Stand On One Line Alone", "v@x.test"});
    unfolded += ", A Very Long Display Name Made Of Many Words That Cannot Stand On One Line Alone <v@x.test>";
    const std::string folded = FormatAddressListLine("Cc", entries);
    ExpectFoldedLine(folded, unfolded, false);
    std::size_t start = 0;
    for (std::size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, kFoldedHeaderLine) << folded.substr(start, end - start);
    }
    // Every fold but those inside the long name comes after a comma.
    std::size_t folds = 0, afterComma = 0;
    for (std::size_t at = 0; (at = folded.find("\r\n ", at)) != std::string::npos; at += 3, ++folds) {
        if (folded[at - 1] == ',') ++afterComma;
    }
    EXPECT_GT(afterComma, 20u);
    EXPECT_LE(folds - afterComma, 1u);

    // An entry too long for any line is folded as any overlong header line is.
    const std::string huge(1500, 'h');
    const std::string line = FormatAddressListLine("To", {{"", "a@x.test"}, {"", huge + "@x.test"}});
    ExpectFoldedLine(line, "To: a@x.test, " + huge + "@x.test", true);
}

TEST(ListedRecipients, ToAndCcAsTheSendTakesThem) {
    const HeaderRecipients listed =
        ListedRecipients("Ann <A@x.test>; broken; b@x.test, Ann Again <a@X.TEST>; spaces in@x.test",
                         "B@x.test; Cy <c@x.test>; nobody", false);
    EXPECT_EQ(listed.to, (AddressEntries{{"Ann", "a@x.test"}, {"", "broken"}, {"", "b@x.test"}}));
    EXPECT_EQ(listed.cc, (AddressEntries{{"Cy", "c@x.test"}, {"", "nobody"}}));
    const HeaderRecipients valid = ListedRecipients("broken; b@x.test", "nobody; broken", true);
    EXPECT_EQ(valid.to, (AddressEntries{{"", "b@x.test"}}));
    EXPECT_TRUE(valid.cc.empty());
}

TEST(QuotedParameterValue, EscapesQuotesAndBackslashes) {
    EXPECT_EQ(QuotedParameterValue("plain name.gif"), "plain name.gif");
    EXPECT_EQ(QuotedParameterValue("a \"b\" c\\d.txt"), "a \\\"b\\\" c\\\\d.txt");
    EXPECT_EQ(QuotedParameterValue("two\nlines.txt"), "two lines.txt");
}

}  // namespace
}  // namespace quillpost

namespace quillpost {
namespace {

// Non-ASCII values become encoded words; ASCII values stay byte for byte.
TEST(SevenBitHeaders, EncodedWordsForTextsAndDisplayNames) {
    struct Case {
        bool address;
        std::string value, line;
    } cases[] = {
        {false, "Hello, world", "Subject: Hello, world\r\n"},
        // Q or B, whichever is shorter.
        {false, "News from the caf\xC3\xA9", "Subject: =?utf-8?Q?News_from_the_caf=C3=A9?=\r\n"},
        {false, "Caf\xC3\xA9 cr\xC3\xA8me", "Subject: =?utf-8?B?Q2Fmw6kgY3LDqG1l?=\r\n"},
        {false, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Subject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n"},
        {false, "a_b=c?\xC3\xA9\r\nnext", "Subject: =?utf-8?B?YV9iPWM/w6kgbmV4dA==?=\r\n"},
        {true, "Ann <ann@example.com>, bob@example.com", "To: Ann <ann@example.com>, bob@example.com\r\n"},
        {true, "Zo\xC3\xAB Ann <zoe@example.com>", "To: =?utf-8?Q?Zo=C3=AB_Ann?= <zoe@example.com>\r\n"},
        {true, "\"M\xC3\xBCller, Hans\" <h@example.com>; Ann <a@example.com>",
         "To: =?utf-8?Q?M=C3=BCller=2C_Hans?= <h@example.com>; Ann <a@example.com>\r\n"},
        // Only names are encoded: an address or a comment keeps its bytes.
        {true, "b\xC3\xA9@example.com, (Zo\xC3\xAB) z@example.com",
         "To: b\xC3\xA9@example.com, (Zo\xC3\xAB) z@example.com\r\n"},
        {true, "\"a \\\"q\\\" \xC3\xA9\" <q@example.com>", "To: =?utf-8?B?YSAicSIgw6k=?= <q@example.com>\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.address ? FormatAddressHeaderLine("To", c.value) : FormatTextHeaderLine("Subject", c.value), c.line)
            << c.value;
    }
}

TEST(SevenBitHeaders, LongValuesFoldIntoShortLinesOfWholeCharacters) {
    std::string subject;
    for (int i = 0; i < 40; ++i) subject += "\xC3\xA9t\xC3\xA9 ";
    std::string addresses;
    for (int i = 0; i < 30; ++i)
        addresses += "J\xC3\xB6rg " + std::to_string(i) + " <j" + std::to_string(i) + "@example.com>, ";
    for (const std::string& line :
         {FormatTextHeaderLine("Subject", subject), FormatAddressHeaderLine("To", addresses)}) {
        std::size_t start = 0, lines = 0;
        for (std::size_t end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
            EXPECT_LE(end - start, 76u) << line.substr(start, end - start);
            for (std::size_t i = start; i < end; ++i) EXPECT_LT(static_cast<unsigned char>(line[i]), 128u);
            if (lines > 0) {
                EXPECT_EQ(line[start], ' ');
            }
        }
        EXPECT_GT(lines, 3u);
        EXPECT_EQ(start, line.size());
    }
}

TEST(SevenBitHeaders, NameParameters) {
    EXPECT_EQ(NameParameterLines("name", "a \"b\".gif"), "\tname=\"a \\\"b\\\".gif\"");
    EXPECT_EQ(NameParameterLines("filename", "caf\xC3\xA9 1.png"),
              "\tfilename*=utf-8''caf%C3%A9%201.png;\r\n\tfilename=\"caf_ 1.png\"");
    EXPECT_EQ(NameParameterLines("name", "\xE6\x97\xA5\xE6\x9C\xAC\xFF.txt"),
              "\tname*=utf-8''%E6%97%A5%E6%9C%AC%FF.txt;\r\n\tname=\"___.txt\"");
    // Past a line: numbered sections, none longer than a line, no escape split.
    std::string name;
    for (int i = 0; i < 30; ++i) name += "\xC3\xA9";
    EXPECT_EQ(NameParameterLines("name", name + ".txt"),
              "\tname*0*=utf-8''%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3;\r\n"
              "\tname*1*=%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3;\r\n"
              "\tname*2*=%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9.txt;\r\n"
              "\tname=\"______________________________.txt\"");
}

TEST(MessageId, DomainOfTheSenderElseTheHostName) {
    struct Case {
        std::string from, host, id;
    } cases[] = {
        {"Ann <ann@example.com>", "testhost", "<1.test@example.com>"},
        {"ann@mail.example.org", "testhost", "<1.test@mail.example.org>"},
        {"\"a@b\" <ann@example.net>, bob@example.com", "testhost", "<1.test@example.net>"},
        {"Ann", "testhost", "<1.test@testhost>"},
        {"ann@[192.0.2.1]", "testhost", "<1.test@testhost>"},
        {"ann@ex ample.com", "Quillpost", "<1.test@Quillpost>"},
        {"", "bad host", "<1.test@localhost>"},
    };
    for (const Case& c : cases) {
        TextMessageWriter writer;
        MessageEnvironment environment = FixedEnvironment();
        environment.hostName = [host = c.host] { return host; };
        writer.SetEnvironment(environment);
        writer.Draft().from = c.from;
        EXPECT_EQ(writer.MakeMessageId(), c.id) << c.from;
    }
}

TEST(MessageId, EveryMessageGetsItsOwn) {
    TextMessageWriter writer;
    writer.Draft().from = "ann@example.com";
    const std::string first = writer.MakeMessageId();
    EXPECT_NE(first, writer.MakeMessageId());
    EXPECT_TRUE(first.ends_with("@example.com>")) << first;
    EXPECT_TRUE(IsDotAtom(first.substr(1, first.find('@') - 1))) << first;
}

}  // namespace
}  // namespace quillpost
