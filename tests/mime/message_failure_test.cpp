#include "mime/message_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mime/message_file.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

struct FailureCase {
    std::string source;
    std::string output;
    MessageFailureCause cause;
};

// Each writer names the cause it met, for the source and for the output.
void ExpectCauses(const std::vector<FailureCase>& cases) {
    for (const MailType type : {MailType::Html, MailType::Text}) {
        for (const auto& c : cases) {
            MessageDraft draft;
            draft.type = type;
            draft.sourcePath = c.source;
            const Result<void, MessageFailureCause> written = CreateMessageFile(draft, MessageOutput{c.output});
            EXPECT_EQ(written.has_value(), c.cause.kind == MessageFailure::None) << c.source << " " << c.output;
            if (!written) {
                EXPECT_EQ(written.error().cause, c.cause) << c.source << " " << c.output;
                EXPECT_EQ(written.error().text, MessageFileErrorText());
            }
        }
    }
}

TEST(MessageFailureTest, WritersNameWhatWentWrong) {
    test::TempDir dir;
    const std::string page = dir.Write("page.html", "<p>hi</p>");
    std::filesystem::create_directory(dir.File("folder.html"));
    const std::string good = dir.File("out.eml");
    ExpectCauses({
        {page, good, {}},
        {dir.File("missing.html"), good, {MessageFailure::SourceMissing, dir.File("missing.html")}},
        {dir.File("gone/page.html"), good, {MessageFailure::SourceMissing, dir.File("gone/page.html")}},
        {dir.File("folder.html"), good, {MessageFailure::SourceIsFolder, dir.File("folder.html")}},
        {page, dir.File("gone/out.eml"), {MessageFailure::OutputNotWritable, dir.File("gone/out.eml")}},
    });
    EXPECT_EQ(SourceFileProblem(page), MessageFailureCause{});
}

// A FIFO as the source, /dev/full as the output.
TEST(MessageFailureTest, SpecialFilesNameTheirCause) {
    test::TempDir dir;
    const std::string page = dir.Write("page.html", "<p>hi</p>");
    const std::string pipe = dir.File("pipe.txt");
    ASSERT_TRUE(test::MakeFifo(pipe));
    ExpectCauses({
        {pipe, dir.File("out.eml"), {MessageFailure::SourceUnreadable, pipe}},
        {page, "/dev/full", {MessageFailure::DiskFull, "/dev/full"}},
    });
    EXPECT_EQ(SourceFileProblem(pipe).kind, MessageFailure::SourceUnreadable);
}

TEST(MessageFailureTest, UnreadableAttachmentsAreFoundInOrder) {
    test::TempDir dir;
    const std::string kept = dir.Write("kept.txt", "x");
    const std::string empty = dir.Write("empty.txt", "");
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_EQ(UnreadableAttachments({dir.File("gone.txt"), kept, dir.File("folder"), empty}),
              (std::vector<std::string>{dir.File("gone.txt"), dir.File("folder")}));
    EXPECT_TRUE(UnreadableAttachments({}).empty());
}

TEST(MessageFailureTest, TheCauseBecomesTheSecondLine) {
    // The cause goes in after the first line and before the blank line, or at the end where no
    // blank line follows. An empty cause leaves the text as it was.
    EXPECT_EQ(AddCauseLine("Failed to create email.\n\nTo get help.", {MessageFailure::DiskFull, "/m/a.eml"}),
              "Failed to create email.\nThe disk is full: /m/a.eml could not be written whole.\n\nTo get help.");
    EXPECT_EQ(AddCauseLine("Failed to create email.", {MessageFailure::SourceIsFolder, "/m/p"}),
              "Failed to create email.\n/m/p is a folder, not a file.");
    EXPECT_EQ(AddCauseLine("Failed to create email.\n\nTo get help.", {}), "Failed to create email.\n\nTo get help.");
}

}  // namespace
}  // namespace quillpost
