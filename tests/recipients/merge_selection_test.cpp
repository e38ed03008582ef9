#include <gtest/gtest.h>

#include "delivery/envelope.h"
#include "delivery/suppression_list.h"
#include "recipients/merge_selection.h"
#include "delivery/send_rate.h"
#include "tests/support/temp_dir.h"

namespace quillpost::test {
namespace {

// The suppression lists leave their addresses out of the batch envelope as
// the sent file does, in any letter case; a list that cannot be read stops it.
TEST(Suppression, LeavesAddressesOutOfTheEnvelopeAndAMissingListStopsTheSend) {
    const TempDir dir;
    const std::string list = dir.Write("suppressed.txt", "bob@example.org\ncarl@example.org\n");
    MessageDraft fields;
    fields.sourcePath = "/pages/news.html";
    fields.from = "me@example.org";
    fields.to = "ann@example.org, Bob@Example.org";
    fields.bcc = "carl@example.org; dave@example.org";
    Result<BuiltEnvelope, SendRefusal> result = BuildEnvelope(fields, "", {list});
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->envelope.recipientList, (AddressList{"ann@example.org", "dave@example.org"}));

    fields.to = "bob@example.org";
    fields.bcc = "";
    result = BuildEnvelope(fields, "", {list});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->nobodyLeft);

    // No envelope at all: nobody is sent to.
    result = BuildEnvelope(fields, "", {list, dir.File("gone.txt")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text,
              "The suppression list \"" + dir.File("gone.txt") + "\" cannot be read; nothing is sent without it.");
    EXPECT_FALSE(result.error().cause.field);
}

TEST(Suppression, MergeRowsInTheSkipSetAreLeftOut) {
    const TempDir dir;
    Result<MergeList> read = ReadMergeCsv("email,name\nAnn@Example.org,Ann\nbob@example.org,Bob\ncarl@example.org,C\n");
    ASSERT_TRUE(read);
    SkipSet skip;
    // Lists written by hand or other tools: lines trimmed and lower-cased.
    ASSERT_TRUE(LoadSuppressionLists({dir.Write("s.txt", " ANN@example.org\r\nCarl@Example.ORG")}, skip));
    const MergeSelection selection = SelectMergeRows(*read, skip);
    ASSERT_EQ(selection.rows.size(), 1u);
    EXPECT_EQ(selection.rows[0]->address, "bob@example.org");
    EXPECT_EQ(selection.suppressed, 2u);
    SkipSet sent;
    sent.Insert("bob@example.org");
    EXPECT_TRUE(SelectMergeRows(*read, skip, sent).rows.empty());
    EXPECT_EQ(SelectMergeRows(*read, skip, sent).sent, 1u);
}

TEST(Suppression, AddressesOfAFileFromACsvOrLines) {
    const TempDir dir;
    const auto read = [](const std::string& path) {
        Result<std::vector<std::string>> addresses = ReadSuppressionAddresses(path);
        EXPECT_TRUE(addresses) << addresses.error().text;
        return addresses ? *addresses : std::vector<std::string>{};
    };
    EXPECT_EQ(read(dir.Write("b.csv", "Name,Mail\nA,a@example.org\nB,b@example.org\n")),
              (std::vector<std::string>{"a@example.org", "b@example.org"}));
    EXPECT_EQ(read(dir.Write("plain", "a@example.org\nB, b@example.org\n")),
              (std::vector<std::string>{"a@example.org", "b@example.org"}));
    // A .txt is read as lines, even when its first line looks like a CSV header.
    EXPECT_EQ(read(dir.Write("l.TXT", "name,email\nc@example.org\nC,c2@example.org\n")),
              (std::vector<std::string>{"c@example.org", "c2@example.org"}));
    const Result<std::vector<std::string>> gone = ReadSuppressionAddresses(dir.File("gone.csv"));
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().text, "");
}

TEST(SendRate, ParsesCountsPerMinuteHourAndDay) {
    using std::chrono::milliseconds;
    struct Case {
        const char* text;
        std::optional<SendRate> rate;
        milliseconds interval;
    };
    const Case cases[] = {
        {"30/minute", SendRate{30, std::chrono::minutes(1)}, milliseconds(2000)},
        {" 100 / Hour ", SendRate{100, std::chrono::hours(1)}, milliseconds(36000)},
        {"500 per day", SendRate{500, std::chrono::hours(24)}, milliseconds(172800)},
        {"7/h", SendRate{7, std::chrono::hours(1)}, milliseconds(514285)},
        {"0/hour", std::nullopt, {}},
        {"-3/hour", std::nullopt, {}},
        {"10/week", std::nullopt, {}},
        {"10", std::nullopt, {}},
        {"/hour", std::nullopt, {}},
        {"99999999999/minute", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SendRate> rate = ParseSendRate(c.text);
        EXPECT_EQ(rate, c.rate);
        if (rate) {
            EXPECT_EQ(rate->Interval(), c.interval);
        }
    }
    EXPECT_EQ(FormatSendRate(SendRate{100, std::chrono::hours(1)}), "100/hour");
}

}  // namespace
}  // namespace quillpost::test
