#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using Role = SingleInstance::Role;

// The files in the folder are named after this: quillpost.lock and quillpost.socket.
constexpr char kName[] = "quillpost";

// What the running instance was asked, and how it answers.
struct Window {
    // The handler runs on another thread while the test's thread waits in AskToComeForward, so
    // startupIds needs a lock and comesForward is atomic.
    std::mutex mutex;
    std::vector<std::string> startupIds;
    std::atomic<bool> comesForward = true;

    // The handler keeps a pointer to this Window, so the tests declare the Window before the
    // instance that listens with it.
    ActivationHandler Handler() {
        return [this](const ActivationRequest& request) {
            std::lock_guard lock(mutex);
            startupIds.push_back(request.startupId);
            return comesForward.load();
        };
    }
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex);
        return startupIds;
    }
};

// A socket file nobody listens on, as a killed instance leaves it.
void LeaveSocketFile(const std::string& path) {
    // Closing a bound socket does not remove its file, so the path stays behind and connecting to
    // it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

TEST(SingleInstance, OneFirstAtATimeAndTheMarkerFreedAtTheEnd) {
    TempDir folder;
    {
        auto first = std::make_unique<SingleInstance>(kName, folder.Path().string());
        EXPECT_EQ(first->CurrentRole(), Role::First);
        SingleInstance second(kName, folder.Path().string());
        EXPECT_EQ(second.CurrentRole(), Role::Second);
        // Another name is another program.
        EXPECT_EQ(SingleInstance("other", folder.Path().string()).CurrentRole(), Role::First);
        first.reset();
        EXPECT_EQ(SingleInstance(kName, folder.Path().string()).CurrentRole(), Role::First);
    }
    // Of many starts at the same moment, exactly one is first.
    std::atomic<int> firsts = 0;
    std::latch ready(8);
    std::latch done(8);
    std::vector<std::thread> starts;
    for (int i = 0; i < 8; ++i) {
        starts.emplace_back([&] {
            ready.arrive_and_wait();
            SingleInstance start(kName, folder.Path().string());
            if (start.CurrentRole() == Role::First) ++firsts;
            EXPECT_NE(start.CurrentRole(), Role::Unavailable);
            done.arrive_and_wait();
        });
    }
    for (auto& start : starts) start.join();
    EXPECT_EQ(firsts, 1);
}

TEST(SingleInstance, TheRequestReachesTheRunningInstance) {
    TempDir folder;
    Window window;
    SingleInstance first(kName, folder.Path().string());
    ASSERT_TRUE(first.Listen(window.Handler()));
    EXPECT_EQ(std::filesystem::status(folder.File("quillpost.socket")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    SingleInstance second(kName, folder.Path().string());
    EXPECT_TRUE(second.AskToComeForward({"launcher-42_TIME1234"}, 5s));
    EXPECT_TRUE(second.AskToComeForward({}, 5s));
    EXPECT_EQ(window.Seen(), (std::vector<std::string>{"launcher-42_TIME1234", ""}));

    // A window that cannot come forward says so at once.
    window.comesForward = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.AskToComeForward({}, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // An id that could smuggle a second line is not sent.
    EXPECT_FALSE(second.AskToComeForward({"a\nACTIVATE"}, 1s));
    EXPECT_EQ(window.Seen().size(), 3u);
    // Only the two roles that can use it may call it.
    EXPECT_FALSE(second.Listen(window.Handler()));
    EXPECT_FALSE(first.AskToComeForward({}, 1s));
}

TEST(SingleInstance, ASocketLeftByAnEndedInstanceIsReplaced) {
    TempDir folder;
    LeaveSocketFile(folder.File("quillpost.socket"));
    {
        // While the holder of the marker is not listening, the later start waits
        // for it, then gives up.
        SingleInstance holder(kName, folder.Path().string());
        ASSERT_EQ(holder.CurrentRole(), Role::First);
        SingleInstance second(kName, folder.Path().string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(second.AskToComeForward({}, 300ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    }
    Window window;
    auto first = std::make_unique<SingleInstance>(kName, folder.Path().string());
    ASSERT_TRUE(first->Listen(window.Handler()));
    // A start that comes while the first is still starting up reaches it once it listens.
    SingleInstance second(kName, folder.Path().string());
    EXPECT_TRUE(second.AskToComeForward({}, 5s));
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.File("quillpost.socket"))));
}

TEST(SingleInstance, OnlyAPrivateFolderOfTheUserIsUsed) {
    TempDir parent;
    const std::string made = parent.File("made");
    EXPECT_EQ(SingleInstance(kName, made).CurrentRole(), Role::First);
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const std::string open = parent.File("open");
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    EXPECT_EQ(SingleInstance(kName, open).CurrentRole(), Role::Unavailable);

    std::filesystem::create_directory_symlink(made, parent.File("link"));
    EXPECT_EQ(SingleInstance(kName, parent.File("link")).CurrentRole(), Role::Unavailable);

    // A lock file that is a link somewhere else is not followed.
    const std::string linked = parent.File("linked");
    std::filesystem::create_directory(linked);
    std::filesystem::permissions(linked, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(parent.Write("target", ""), linked + "/quillpost.lock");
    EXPECT_EQ(SingleInstance(kName, linked).CurrentRole(), Role::Unavailable);

    EXPECT_EQ(SingleInstance("../quillpost", made).CurrentRole(), Role::Unavailable);
}

TEST(SingleInstance, AnotherUsersSocketOrRequestIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kOther = 65534;
    TempDir folder;
    Window window;

    {
        // A socket of another user where the instance's should be: never spoken to.
        SingleInstance holder(kName, folder.Path().string());
        LeaveSocketFile(folder.File("quillpost.socket"));
        ASSERT_EQ(::chown(folder.File("quillpost.socket").c_str(), kOther, kOther), 0);
        SingleInstance second(kName, folder.Path().string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(second.AskToComeForward({}, 10s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }

    SingleInstance first(kName, folder.Path().string());
    ASSERT_TRUE(first.Listen(window.Handler()));
    // Opened up as far as a careless system might, a request of another user still
    // gets no answer and reaches no window.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.File("quillpost.socket").c_str(), 0666), 0);
    const std::string socketPath = folder.File("quillpost.socket");
    const std::string line = ActivationRequestLine({});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        [[maybe_unused]] const ssize_t sent = ::write(fd, line.data(), line.size());
        char answer[8];
        ::_exit(::read(fd, answer, sizeof(answer)) <= 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(window.Seen().empty());
}

// Runs body in a child process as a throw-away user (who has no entry in the
// password database) with HOME at home, or unset when home is empty, and
// neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME; the child's exit status.
template <typename Body>
int RunAsUser(uid_t uid, const std::string& home, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_CACHE_HOME");
        if (home.empty()) {
            ::unsetenv("HOME");
        } else {
            ::setenv("HOME", home.c_str(), 1);
        }
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SingleInstance, AFolderInTmpTakenByAnotherUserFallsBackToThePrivateCache) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    constexpr uid_t kOther = 65534;
    const uid_t user = 60000 + static_cast<uid_t>(::getpid() % 5000);
    const std::string taken = "/tmp/quillpost-" + std::to_string(user);
    TempDir parent;
    ASSERT_EQ(::chmod(parent.Path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        bool asLink;
    };
    for (const Case c : {Case{"another user's open folder", false}, Case{"another user's link to ours", true}}) {
        SCOPED_TRACE(c.name);
        const std::string home = parent.File(std::string("home-") + (c.asLink ? "link" : "folder"));
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chown(home.c_str(), user, user), 0);
        std::filesystem::remove_all(taken);
        if (c.asLink) {
            // Pointing at a private folder of the user, but not the user's own link.
            const std::string target = home + "/target";
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::chown(target.c_str(), user, user), 0);
            ASSERT_EQ(::symlink(target.c_str(), taken.c_str()), 0);
            ASSERT_EQ(::lchown(taken.c_str(), kOther, kOther), 0);
        } else {
            ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
            ASSERT_EQ(::chown(taken.c_str(), kOther, kOther), 0);
        }
        EXPECT_EQ(RunAsUser(user, home,
                            [] {
                                SingleInstance first(kName);
                                if (first.CurrentRole() != Role::First) return 1;
                                if (SingleInstance(kName).CurrentRole() != Role::Second) return 2;
                                return 0;
                            }),
                  0);
        struct stat info {};
        ASSERT_EQ(::stat((home + "/.cache/quillpost/quillpost.lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user);
        ASSERT_EQ(::lstat((home + "/.cache/quillpost").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Nothing of ours went into the taken place.
        EXPECT_FALSE(std::filesystem::exists(taken + "/quillpost.lock"));
    }
    std::filesystem::remove_all(taken);

    // With no home folder either, the start says where it looked.
    ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(::chown(taken.c_str(), kOther, kOther), 0);
    EXPECT_EQ(RunAsUser(user, "",
                        [&taken] {
                            SingleInstance start(kName);
                            if (start.CurrentRole() != Role::Unavailable) return 1;
                            return start.Problem() == "none of " + taken + " is a private folder of the user's own" ? 0
                                                                                                                    : 2;
                        }),
              0);
    std::filesystem::remove_all(taken);
}

TEST(SingleInstance, RequestLines) {
    struct Case {
        std::string line;
        bool valid;
        std::string id;
    };
    // A valid line is ACTIVATE alone, or ACTIVATE, one space and an id without spaces or non-ASCII
    // bytes. The word is case-sensitive, and a space with no id after it is an error. An id of
    // exactly kMaxStartupIdLength characters passes and one more fails.
    const std::vector<Case> cases = {
        {"ACTIVATE", true, ""},
        {"ACTIVATE gnome-shell-1234-host-quillpost-1_TIME98765", true, "gnome-shell-1234-host-quillpost-1_TIME98765"},
        {"ACTIVATE ", false, ""},
        {"ACTIVATE  x", false, ""},
        {"ACTIVATE a b", false, ""},
        {"ACTIVATEx", false, ""},
        {"activate", false, ""},
        {"", false, ""},
        {"ACTIVATE " + std::string(kMaxStartupIdLength, 'x'), true, std::string(kMaxStartupIdLength, 'x')},
        {"ACTIVATE " + std::string(kMaxStartupIdLength + 1, 'x'), false, ""},
        {"ACTIVATE caf\xc3\xa9", false, ""},
    };
    for (const Case& c : cases) {
        // The old text shows whether the parser really sets the id: for a bare ACTIVATE it must
        // become empty.
        ActivationRequest request{"before"};
        EXPECT_EQ(ParseActivationRequest(c.line, request), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(request.startupId, c.id);
            // Writing the parsed request must give the same line again, with the line break that
            // ends it on the socket.
            EXPECT_EQ(ActivationRequestLine(request), c.line + "\n");
        }
    }
}

}  // namespace
}  // namespace quillpost
