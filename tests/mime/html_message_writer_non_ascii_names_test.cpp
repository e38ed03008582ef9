#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

#include "mime/base64.h"
#include "mime/html_message_writer.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/path.h"

namespace quillpost {
namespace {

// A folder of its own in the temporary folder, its path in UTF-8.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> next{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillpost-names-" + std::to_string(std::random_device{}()) + "-" + std::to_string(next++));
        std::filesystem::create_directories(folder_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's ASCII path joined with a UTF-8 name by the system's separator.
    std::string Path(std::string_view name) const {
        return folder_.string() + kPathSeparators.front() + std::string(name);
    }

private:
    std::filesystem::path folder_;
};

std::string Write(const std::string& path, std::string_view bytes) {
    File file = File::Open(path, FileAccess::Write);
    EXPECT_TRUE(file.WriteAll(bytes) && file.Close()) << path;
    return path;
}

// Names travel as UTF-8 and reach the system as its own (wide calls on Windows).
TEST(NonAsciiNames, PageFolderPictureAndAttachment) {
    const ScratchFolder scratch;
    const std::string folder = scratch.Path("Caf\xc3\xa9");
    ASSERT_TRUE(CreateFolders(folder));
    const char separator = kPathSeparators.front();
    constexpr char kPicture[] = "\x89PNG\r\n\x1a\n tiny picture \xff\x00 bytes";
    const std::string picture(kPicture, sizeof kPicture - 1);
    Write(folder + separator + "photo \xc3\xa9.png", picture);
    const std::string page = Write(folder + separator + "page \xc3\xa9.html",
                                   "<html><body><img src=\"photo%20%C3%A9.png\">"
                                   "<img src=\"photo \xc3\xa9.png\"></body></html>");
    const std::string attachment = Write(folder + separator + "notes \xe6\x96\x87.txt", "notes\r\n");

    HtmlMessageWriter writer;
    MessageEnvironment environment;
    environment.contentTypes = ContentTypeLookup(nullptr, nullptr);
    writer.SetEnvironment(environment);
    MessageDraft& spec = writer.Draft();
    spec.sourcePath = page;
    writer.Output().path = folder + separator + "out \xc3\xa9.eml";
    spec.attachments = {attachment};
    spec.from = "ann@example.com";
    spec.to = "bob@example.com";
    spec.subject = "Hello";
    ASSERT_TRUE(writer.CreateMessage());

    const std::optional<std::string> message = ReadWholeFile(writer.Output().path);
    ASSERT_TRUE(message);
    // Both spellings of the picture are one part, in the place of both references.
    ASSERT_EQ(writer.Scanner().Resources().Size(), 1u);
    const std::string contentId = writer.Scanner().Resources().Entries()[0].contentId;
    EXPECT_NE(message->find("Content-ID: <" + contentId + ">"), std::string::npos);
    const std::string encodedPage =
        Base64Encode(std::string("<html><body><img src=\"cid:") + contentId + "\"><img src=\"cid:" + contentId + "\">");
    EXPECT_NE(message->find(encodedPage.substr(0, 40)), std::string::npos);
    EXPECT_NE(message->find(Base64Encode(picture).substr(0, 40)), std::string::npos);
    // The attachment's name in UTF-8 beside its ASCII stand-in.
    EXPECT_NE(message->find("filename*="), std::string::npos);
    EXPECT_NE(message->find("notes%20%E6%96%87.txt"), std::string::npos);
    EXPECT_NE(message->find(Base64Encode("notes\r\n")), std::string::npos);
}

}  // namespace
}  // namespace quillpost
