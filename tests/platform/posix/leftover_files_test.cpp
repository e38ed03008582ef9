#include "platform/leftover_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using test::TempDir;

// Last changed the given seconds ago.
void Age(const std::string& path, int seconds) {
    const timespec then{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (saved_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", saved_.c_str(), 1);
        }
    }

private:
    std::string saved_;
};

TEST(LeftoverFiles, OnlyTheUsersOldUnheldFilesOfTheNamingGo) {
    TempDir dir;
    const TemporaryFolderAt temporary(dir.Path().string());
    const int old = kLeftoverAgeSeconds + 60;
    const std::string leftover = dir.Write("EMLab12CD", "x");
    const std::string young = dir.Write("EMLyo12CD", "x");
    const std::string held = dir.Write("EMLhe12CD", "x");
    const std::string notOurs = dir.Write("EMLno12CD", "x");
    const std::string otherNames[] = {dir.Write("EMLab12CDE", "x"), dir.Write("EMLab1", "x"),
                                      dir.Write("EML-b12CD", "x"), dir.Write("XMLab12CD", "x")};
    const std::string folder = dir.File("EMLfo12CD");
    std::filesystem::create_directory(folder);
    const std::string link = dir.File("EMLli12CD");
    std::filesystem::create_symlink(dir.Write("target", "x"), link);
    for (const std::string& path : {leftover, held, notOurs, folder, link}) Age(path, old);
    for (const std::string& path : otherNames) Age(path, old);
    Age(young, kLeftoverAgeSeconds - 60);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(notOurs.c_str(), 65534, 65534), 0);
    }

    const HeldFile holding(held);
    ASSERT_TRUE(holding.IsHeld());
    EXPECT_EQ(RemoveLeftoverTemporaryFiles("EML"), asRoot ? 1u : 2u);
    EXPECT_FALSE(Exists(leftover));
    for (const std::string& path : {young, held, folder, link}) EXPECT_TRUE(Exists(path)) << path;
    for (const std::string& path : otherNames) EXPECT_TRUE(Exists(path)) << path;
    EXPECT_EQ(Exists(notOurs), asRoot);

    // The temporaries of atomic writes, next to the file they replace.
    const std::string settings = dir.Write("settings.reg", "REGEDIT4\r\n");
    const std::string half = dir.Write("settings.reg.Zz09aB", "REGEDIT4\r\n[HKEY");
    // Copies a person made keep endings that a unique name never has.
    const std::string copies[] = {dir.Write("settings.reg.backup", "x"), dir.Write("settings.reg.BACKUP", "x"),
                                  dir.Write("settings.reg.old123", "x")};
    for (const std::string& path : {settings, half}) Age(path, old);
    for (const std::string& path : copies) Age(path, old);
    EXPECT_EQ(RemoveLeftoverUniqueFiles(settings + "."), 1u);
    EXPECT_FALSE(Exists(half));
    EXPECT_TRUE(Exists(settings));
    for (const std::string& path : copies) EXPECT_TRUE(Exists(path)) << path;
    for (int i = 0; i < 200; ++i) {
        std::string made;
        ASSERT_TRUE(CreateUniqueFile(dir.File("u."), made).IsOpen());
        EXPECT_TRUE(IsUniqueNameEnding(made.substr(dir.File("u.").size()))) << made;
    }
}

// The mark of a process killed with SIGKILL goes with it.
TEST(LeftoverFiles, AKilledHoldersFileBecomesALeftover) {
    TempDir dir;
    const TemporaryFolderAt temporary(dir.Path().string());
    const std::string path = dir.Write("EMLki11ED", "x");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const HeldFile holding(path);
        if (::write(ready[1], holding.IsHeld() ? "y" : "n", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(answer, 'y');
    Age(path, kLeftoverAgeSeconds + 60);
    EXPECT_EQ(RemoveLeftoverTemporaryFiles("EML"), 0u);
    EXPECT_TRUE(Exists(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(RemoveLeftoverTemporaryFiles("EML"), 1u);
    EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace quillpost
