#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hive_file.h"
#include "platform/secret_protection.h"
#include "tests/support/environment.h"

namespace quillpost {
namespace {

using test::ScopedEnvironment;

TEST(UserFoldersTest, XdgFoldersWithTheirDefaults) {
    const struct {
        const char* home;
        const char* config;
        const char* data;
        const char* hive;
        const char* keyFile;
    } cases[] = {
        {"/home/ann", "/xdg/config", "/xdg/data/", "/xdg/config/Quillpost/settings.reg",
         "/xdg/data/Quillpost/protection.key"},
        {"/home/ann", nullptr, nullptr, "/home/ann/.config/Quillpost/settings.reg",
         "/home/ann/.local/share/Quillpost/protection.key"},
        // Relative or empty values are ignored, as the XDG rules say.
        {"/home/ann/", "relative", "", "/home/ann/.config/Quillpost/settings.reg",
         "/home/ann/.local/share/Quillpost/protection.key"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.Set("HOME", c.home);
        environment.Set("XDG_CONFIG_HOME", c.config);
        environment.Set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(DefaultHivePath(), c.hive) << c.hive;
        EXPECT_EQ(DefaultKeyFilePath(), c.keyFile) << c.keyFile;
    }
}

}  // namespace
}  // namespace quillpost
