#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "delivery/sent_addresses.h"
#include "mime/recipient_parsing.h"
#include "mime/skip_set.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(SplitAtSeparator, CutsAndTrimsBlanks) {
    struct Case {
        std::string text;
        char separator;
        Pieces expected;
    };
    const Case cases[] = {
        {"", ',', {}},
        {"a,b", '\0', {}},
        {"a", ',', {"a"}},
        {"  a  ,  b  ", ',', {"a", "b  "}},  // the last piece keeps its trailing blanks
        {",,,", ',', {}},
        {"a,,b", ',', {"a", "b"}},
        {"   ,x,   ", ',', {"x"}},
        {"\ta\t , b", ',', {"\ta\t", "b"}},  // only spaces are blanks here
        {"n;a ; b", ';', {"n", "a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitAtSeparator(c.text, c.separator), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseRecipients, FieldTexts) {
    struct Case {
        std::string field;
        AddressList expected;
    };
    const Case cases[] = {
        {"John Smith <John.Smith@Example.COM>; Someone", {"john.smith@example.com", "someone"}},
        {"\"Smith, John\" <jsmith@example.com>", {"smith", "jsmith@example.com"}},
        // Blanks beside the at sign or at the ends go; one between two other characters
        // stays, so that the address is never sent rather than sent as another one.
        {" \t a @ b.com \r\n,\n\"x y\"@Z.org\t", {"a@b.com", "x y@z.org"}},
        {"spaces in@rcpt.test; < c \t@\t d.test >; e@f .test", {"spaces in@rcpt.test", "c@d.test", "e@f .test"}},
        {"\"Ann\" \" @x.test, a \" b@x.test", {"ann@x.test", "a  b@x.test"}},
        {"<>", {}},
        {" , ;,; ", {}},
        {"alpha,,beta", {"alpha", "beta"}},
        {"Name <Open@Example.com", {"open@example.com"}},
        {"x <a@b.c> trailing>", {"a@b.c"}},
        {"a'(b)[c]{d}|e?f*g#h@x.y", {"abcdefgh@x.y"}},
        {"J\xC3\xB6rg <J\xC3\x96RG@Ex\xC3\xA4mple.DE>", {"j\xC3\x96rg@ex\xC3\xA4mple.de"}},
        // Only the ends are trimmed: a line break inside an entry stays for the control-byte check.
        {"a\nb@c.d", {"a\nb@c.d"}},
        {"dup@x.org, DUP@x.org", {"dup@x.org", "dup@x.org"}},  // no skip set: duplicates stay
    };
    for (const Case& c : cases) {
        AddressList list{"earlier@x.org"};
        EXPECT_TRUE(ParseRecipients(c.field, list)) << c.field;
        AddressList expected{"earlier@x.org"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected) << c.field;
    }
    AddressList list;
    EXPECT_FALSE(ParseRecipients("", list));
    EXPECT_TRUE(list.empty());
}

TEST(ParseRecipients, OneSkipSetAcrossFieldsKeepsFirstPosition) {
    SkipSet skip;
    AddressList to, cc, bcc;
    ParseRecipients("A@x.com, b@x.com", to, &skip);
    ParseRecipients("Other <a@X.COM>; c@x.com, c@x.com", cc, &skip);
    ParseRecipients("B@x.com", bcc, &skip);
    EXPECT_EQ(to, (AddressList{"a@x.com", "b@x.com"}));
    EXPECT_EQ(cc, (AddressList{"c@x.com"}));
    EXPECT_TRUE(bcc.empty());
    EXPECT_EQ(skip.size(), 3u);
}

// Entries added one field at a time, as a recipient tool adds them, must not
// copy the whole list for each one: 40,000 such fields took seconds.
TEST(ParseRecipients, OneEntryAtATimeGrowsTheListByDoubling) {
    SkipSet skip;
    AddressList list;
    int reallocations = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string* before = list.data();
        ParseRecipients("r" + std::to_string(i) + "@x.org", list, &skip);
        if (list.data() != before) ++reallocations;
    }
    EXPECT_EQ(list.size(), 4000u);
    EXPECT_EQ(skip.size(), 4000u);
    EXPECT_LT(reallocations, 40);
}

// Filled one address at a time, as from the sent-addresses file, the set has
// to grow on its own past its first 1000 buckets.
TEST(SkipSet, GrowsWhileInsertingOneByOne) {
    SkipSet skip;
    EXPECT_EQ(skip.bucket_count(), SkipSet::kInitialBuckets);
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(skip.Insert("a" + std::to_string(i) + "@b.c"));
    for (int i = 0; i < 5000; ++i) ASSERT_FALSE(skip.Insert("a" + std::to_string(i) + "@b.c"));
    EXPECT_EQ(skip.size(), 5000u);
    EXPECT_GE(skip.bucket_count(), 10000u);
    EXPECT_TRUE(skip.Contains("a4999@b.c"));
    EXPECT_FALSE(skip.Contains("A4999@b.c"));
    EXPECT_FALSE(skip.Contains(""));
    EXPECT_TRUE(skip.Insert(""));  // an empty text is an entry like any other
    EXPECT_TRUE(skip.Contains(""));
}

TEST(IsValidAddress, Rules) {
    struct Case {
        std::string address;
        bool valid;
    };
    const Case cases[] = {
        {"", false},
        {"user@example.com", true},
        {"@example.com", true},        // nothing before the at sign
        {"a..b@example.com", true},    // the local part is not examined
        {"user.example.com", false},   // no at sign
        {"a@b@example.com", false},    // two at signs
        {"user@.example.com", false},  // dot right after the at sign
        {"user@example", false},       // no dot after the at sign
        {"user@example..com", false},  // two dots in a row after the at sign
        {"user@example.com.", false},  // ends in a dot
        {"user@a.b.c", true},
        {"someone", false},
        {"\xC3\xBC@\xC3\xA4.de", true},  // no character class is enforced
        {"spaces in@rcpt.test", false},  // a blank that the parser left inside
        {"a@b.c ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidAddress(c.address), c.valid) << c.address;
}

TEST(HasControlByte, FindsBytesThatMustNotReachACommand) {
    struct Case {
        std::string address;
        bool control;
        bool unsendable;  // also for a blank inside
    };
    const Case cases[] = {
        {"user@example.com", false, false},
        {"\xC3\xBC@\xC3\xA4.de", false, false},
        {"a\r\nRCPT TO:<x@y.z>@b.c", true, true},
        {"a\n@b.c", true, true},
        {std::string("a\0b@c.d", 7), true, true},
        {"a\tb@c.d", true, true},
        {"a\x7F@b.c", true, true},
        {"a\x1F@b.c", true, true},
        {"spaces in@rcpt.test", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasControlByte(c.address), c.control) << c.address;
        EXPECT_EQ(IsUnsendableAddress(c.address), c.unsendable) << c.address;
        // Skipped whatever the option says when unsendable; an invalid one only with the option.
        EXPECT_EQ(IsSkippedAddress(c.address, false), c.unsendable) << c.address;
    }
    EXPECT_TRUE(IsSkippedAddress("nobody", true));
    EXPECT_FALSE(IsSkippedAddress("nobody", false));
}

// The header's entries are the envelope's: the same addresses in the same
// order through the same skip rule, each with the name typed before it.
TEST(ParseAddressEntries, NamesBesideTheAddressesOfParseRecipients) {
    struct Case {
        std::string field;
        AddressEntries expected;
    };
    const Case cases[] = {
        {"John Smith <John.Smith@Example.COM>; Someone", {{"John Smith", "john.smith@example.com"}, {"", "someone"}}},
        // A comma inside quotes splits the name; the stray quotes go.
        {"\"Smith, John\" <jsmith@example.com>", {{"", "smith"}, {"John", "jsmith@example.com"}}},
        {"\"a \\\"q\\\" \\\\ b\" <q@x.test>", {{"a \"q\" \\ b", "q@x.test"}}},
        {"  Ann \t\r\n  Lee\x01 <a@x.test>,<b@x.test>, \"\" <c@x.test>",
         {{"Ann Lee", "a@x.test"}, {"", "b@x.test"}, {"", "c@x.test"}}},
        {"Zo\xC3\xAB <Z@x.test>, z@X.TEST, Other <z@x.test>", {{"Zo\xC3\xAB", "z@x.test"}}},
        {"<>; , ;", {}},
    };
    for (const Case& c : cases) {
        SkipSet entrySkip, listSkip;
        AddressEntries entries;
        AddressList list;
        EXPECT_TRUE(ParseAddressEntries(c.field, entries, &entrySkip));
        ParseRecipients(c.field, list, &listSkip);
        EXPECT_EQ(entries, c.expected) << c.field;
        ASSERT_EQ(entries.size(), list.size()) << c.field;
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(entries[i].address, list[i]) << c.field;
    }
    AddressEntries none;
    EXPECT_FALSE(ParseAddressEntries("", none));
}

TEST(CutAtLineEnd, EndsAtFirstCrOrLf) {
    EXPECT_EQ(CutAtLineEnd("a@b.c\r\n"), "a@b.c");
    EXPECT_EQ(CutAtLineEnd("a@b.c\nrest\r\n"), "a@b.c");
    EXPECT_EQ(CutAtLineEnd("a@b.c\rrest"), "a@b.c");
    EXPECT_EQ(CutAtLineEnd("a@b.c"), "a@b.c");
    EXPECT_EQ(CutAtLineEnd("\r\n"), "");
}

TEST(LoadSentAddresses, LinesGoInUnchangedAndOnlyExactLinesSkip) {
    test::TempDir dir;
    const std::string longLine(1500, 'x');
    const std::string path =
        dir.Write("SentEmails.txt", "a@b.c\r\nUpper@B.C\r\ntrail@b.c  \r\n\r\nlf@b.c\n" + longLine + "\r\nlast@b.c");
    SkipSet skip;
    ASSERT_TRUE(LoadSentAddresses(path, skip));
    for (const char* line : {"a@b.c", "Upper@B.C", "trail@b.c  ", "lf@b.c", "last@b.c"}) {
        EXPECT_TRUE(skip.Contains(line)) << line;
    }
    // A line longer than the buffer arrives as pieces of 1023 bytes and the rest.
    EXPECT_TRUE(skip.Contains(longLine.substr(0, 1023)));
    EXPECT_TRUE(skip.Contains(longLine.substr(1023)));
    EXPECT_EQ(skip.size(), 7u);

    AddressList to;
    ParseRecipients("Upper@B.C, trail@b.c, A@B.C, new@b.c", to, &skip);
    EXPECT_EQ(to, (AddressList{"upper@b.c", "trail@b.c", "new@b.c"}));

    SkipSet untouched;
    EXPECT_TRUE(LoadSentAddresses(dir.File("missing.txt"), untouched));
    EXPECT_TRUE(LoadSentAddresses(dir.Path().string(), untouched));  // a folder reads as nothing
    EXPECT_TRUE(untouched.empty());
}

// A pasted list of 400,000 entries (10 MB) in which every fifth entry repeats
// an earlier address in other letter case.
TEST(ParseRecipients, TenMegabyteFieldWithMixedCaseDuplicates) {
    constexpr int kEntries = 400'000;
    std::string field;
    field.reserve(11 << 20);
    std::vector<std::string> lowered;
    lowered.reserve(kEntries);
    char entry[64];
    for (int i = 0; i < kEntries; ++i) {
        const int id = i % 5 == 4 ? static_cast<int>(i * 7919LL % (i - 1)) : i;  // an earlier entry for every fifth
        const bool shout = i % 5 == 4;
        std::snprintf(entry, sizeof entry, shout ? "R%06d@MAIL.EXAMPLE.ORG%s" : "R%06d@Mail.Example.org%s", id,
                      i % 3 == 0 ? " ; " : ",\t");
        field += entry;
        std::snprintf(entry, sizeof entry, "r%06d@mail.example.org", id);
        lowered.emplace_back(entry);
    }
    ASSERT_GE(field.size(), 10u << 20);

    AddressList expected;
    std::unordered_set<std::string> seen;
    for (std::string& address : lowered) {
        if (seen.insert(address).second) expected.push_back(std::move(address));
    }

    SkipSet skip;
    AddressList list;
    ASSERT_TRUE(ParseRecipients(field, list, &skip));
    EXPECT_EQ(list.size(), expected.size());
    EXPECT_TRUE(list == expected);
    EXPECT_EQ(skip.size(), expected.size());
    EXPECT_GT(skip.bucket_count(), expected.size() / 2);  // grown from its first 1000 buckets
    for (const std::string& address : {expected.front(), expected[expected.size() / 2], expected.back()}) {
        EXPECT_TRUE(skip.Contains(address));
    }
    EXPECT_FALSE(skip.Contains("R000001@mail.example.org"));  // compared byte for byte
}

}  // namespace
}  // namespace quillpost
