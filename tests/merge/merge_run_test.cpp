#include "merge/merge_run.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/base64_text.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::TempDir;

struct MergeRunFiles {
    TempDir dir;
    MergeRunRequest request;

    explicit MergeRunFiles(std::string_view body = "Dear {{name}},\r\nhello.\r\n") {
        request.draft.type = MailType::Text;
        request.draft.sourcePath = dir.Write("body.txt", body);
        request.draft.subject = "For {{name}}";
        request.draft.from = "Me <me@x.test>";
        request.draft.to = "composer-to@x.test";
        request.draft.bcc = "composer-bcc@x.test";
        request.listPath = dir.Write("list.csv",
                                     "email,name\r\n"
                                     "ann@x.test,Ann\r\n"
                                     "bob@x.test,Bob\r\n"
                                     "not-an-address,Nobody\r\n"
                                     "carol@x.test,Carol\r\n");
        request.suppressionLists = {dir.Write("suppressed.txt", "BOB@x.test\r\n")};
        request.sentFile = dir.Write("sent.txt", "carol@x.test\r\n");
    }
};

TEST(MergeRun, ChoosesTheRowsLeftAfterTheSuppressionAndSentFilesAndFillsEachRowsMessage) {
    MergeRunFiles files;
    auto run = PrepareMergeRun(files.request);
    ASSERT_TRUE(run) << run.error().text;
    ASSERT_EQ(run->rowsLeftOut.size(), 1u);
    EXPECT_EQ(run->rowsLeftOut[0].line, 4u);
    EXPECT_EQ(RowLeftOutText("list.csv", run->rowsLeftOut[0]),
              "list.csv, line 4: " + run->rowsLeftOut[0].text + "; not sent.");

    const MergeListMessages& messages = *run->messages;
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.RowAddress(0), "ann@x.test");
    EXPECT_EQ(messages.Suppressed(), 1u);
    EXPECT_EQ(messages.SkippedAsSent(), 1u);

    std::string message;
    messages.MessageFor(0, message);
    const std::size_t bodyStart = message.find("\r\n\r\n");
    ASSERT_NE(bodyStart, std::string::npos);
    EXPECT_NE(test::DecodeBase64(message.substr(bodyStart + 4)).find("Dear Ann,"), std::string::npos) << message;
    EXPECT_NE(message.find("Subject: For Ann\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find("ann@x.test"), std::string::npos);
    // The composer's own recipients are not this mode's.
    EXPECT_EQ(message.find("composer-to@x.test"), std::string::npos) << message;
    EXPECT_EQ(message.find("composer-bcc@x.test"), std::string::npos) << message;
}

TEST(MergeRun, NamesWhatStopsItAndKeepsTheRowsLeftOutFoundSoFar) {
    struct Case {
        const char* what;
        void (*spoil)(MergeRunFiles&);
        MergeRunFailure kind;
        bool rowsKnown;
    };
    const Case cases[] = {
        {"no list", [](MergeRunFiles& f) { f.request.listPath = f.dir.File("gone.csv"); }, MergeRunFailure::List,
         false},
        {"no address column",
         [](MergeRunFiles& f) { f.request.listPath = f.dir.Write("names.csv", "name\r\nAnn\r\n"); },
         MergeRunFailure::List, false},
        {"unreadable suppression list",
         [](MergeRunFiles& f) { f.request.suppressionLists.push_back(f.dir.File("gone.txt")); },
         MergeRunFailure::Suppression, true},
        {"no source", [](MergeRunFiles& f) { f.request.draft.sourcePath = f.dir.File("gone.txt"); },
         MergeRunFailure::Message, true},
        {"a field no column fills", [](MergeRunFiles& f) { f.request.draft.subject = "For {{company}}"; },
         MergeRunFailure::UnknownFields, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergeRunFiles files;
        c.spoil(files);
        auto run = PrepareMergeRun(files.request);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().cause.kind, c.kind);
        EXPECT_FALSE(run.error().text.empty());
        EXPECT_EQ(run.error().cause.rowsLeftOut.size(), c.rowsKnown ? 1u : 0u);
    }
}

}  // namespace
}  // namespace quillpost
