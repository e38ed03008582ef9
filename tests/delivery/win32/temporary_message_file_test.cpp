#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "delivery/temporary_message_file.h"
#include "platform/file_io.h"
#include "platform/path.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

// TMP set to a folder of its own for the test's life; GetTempPath reads it.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::wstring& name) : folder_(std::filesystem::temp_directory_path() / name) {
        std::filesystem::create_directories(folder_);
        wchar_t saved[MAX_PATH + 1];
        const DWORD length = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH) saved_ = std::wstring(saved, length);
        SetEnvironmentVariableW(L"TMP", folder_.c_str());
    }
    ~TemporaryFolderAt() {
        SetEnvironmentVariableW(L"TMP", saved_ ? saved_->c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Utf8() const { return Narrow(folder_.wstring()); }

private:
    std::filesystem::path folder_;
    std::optional<std::wstring> saved_;
};

TEST(TemporaryFile, SystemNamedEmlFileInTheUsersTemporaryFolder) {
    const TemporaryFolderAt folder(L"quillpost temp \u00e9\u6587-" + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(TemporaryFolder(), folder.Utf8());

    const std::optional<std::string> first = CreateTemporaryFile("EML");
    const std::optional<std::string> second = CreateTemporaryFile("EML");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::string& path : {*first, *second}) {
        EXPECT_EQ(DirectoryPart(path), folder.Utf8() + "\\") << path;
        EXPECT_TRUE(std::regex_match(FileNamePart(path), std::regex("EML[0-9A-Fa-f]{1,4}\\.tmp"))) << path;
        const std::optional<FileStatus> status = StatusOf(path);
        ASSERT_TRUE(status) << path;
        EXPECT_EQ(status->size, 0u);
        EXPECT_TRUE(RemoveFile(path));
    }
}

// The window may let go of the file while the session still reads it.
TEST(TemporaryFile, RemovedWhileTheSessionReadsIt) {
    const TemporaryFolderAt folder(L"quillpost temp " + std::to_wstring(GetCurrentProcessId()));
    std::shared_ptr<TemporaryMessageFile> message = TemporaryMessageFile::Create();
    ASSERT_TRUE(message);
    ASSERT_TRUE(File::Open(message->Path(), FileAccess::Write).WriteAll("Subject: x\r\n\r\nbody\r\n"));
    File reading = File::Open(message->Path(), FileAccess::ReadStream);
    ASSERT_TRUE(reading.IsOpen());
    const std::string path = message->Path();
    message->Remove();
    char buffer[64];
    EXPECT_EQ(reading.Read(buffer, sizeof buffer), 20);
    reading.Close();
    message.reset();
    EXPECT_FALSE(FileExists(path));
}

}  // namespace
}  // namespace quillpost
