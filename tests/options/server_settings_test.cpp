#include "options/server_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/program_settings.h"
#include "tests/support/fixture_servers.h"

namespace quillpost {
namespace {

using test::FixtureServers;

TEST(ServerSettingsTest, DefaultsOfEveryPreset) {
    const MailOptions options = DefaultMailOptions(FixtureServers(), 9 * 1000 + 4);
    EXPECT_EQ(options.smtpServerOptions, SmtpPreset::Quillpost);
    EXPECT_EQ(options.browseOutputFolder, 1);
    EXPECT_EQ(options.openEml, 1);
    EXPECT_EQ(options.skipLastSentEmails, 1);
    EXPECT_EQ(options.skipInvalidEmails, 1);
    EXPECT_EQ(options.textAlternative, 0);
    EXPECT_EQ(options.leaveOutScripts, 0);
    const SmtpAccount expected[] = {
        {"", 25, 0, 0, "", ""},
        {"y1.example", 465, 1, 1, "", ""},
        {"g.example", 465, 1, 1, "@g.example", ""},
        {"relay.example", 25, 1, 0, "a4", "pass1234"},
    };
    for (SmtpPreset preset : kSmtpPresets) {
        EXPECT_EQ(options.Account(preset), expected[static_cast<int>(preset)]) << PresetKeyName(preset);
    }
    EXPECT_EQ(&options.ActiveAccount(), &options.Account(SmtpPreset::Quillpost));
}

TEST(ServerSettingsTest, RelayPickFollowsTheClockModuloNine) {
    const BuiltInServers servers = FixtureServers();
    const struct {
        std::time_t now;
        const char* account;
    } cases[] = {{0, "a0"},
                 {8, "a8"},
                 {9, "a0"},
                 {1'766'000'000, "a2"},
                 {1'766'000'001, "a3"},
                 {1'766'000'006, "a8"},
                 {1'766'000'007, "a0"}};
    for (const auto& c : cases) EXPECT_EQ(PickRelayAccount(servers, c.now), c.account) << c.now;

    BuiltInServers shortPool = servers;
    shortPool.relayAccounts = {"only", "two"};
    EXPECT_EQ(PickRelayAccount(shortPool, 8), "only");
    shortPool.relayAccounts.clear();
    EXPECT_EQ(PickRelayAccount(shortPool, 8), "");
}

TEST(ServerSettingsTest, ActivePresetFallsBackToTheRelay) {
    const struct {
        int32_t stored;
        SmtpPreset active;
    } cases[] = {{0, SmtpPreset::Own},
                 {1, SmtpPreset::Yahoo},
                 {2, SmtpPreset::Gmail},
                 {3, SmtpPreset::Quillpost},
                 {4, SmtpPreset::Quillpost},
                 {-1, SmtpPreset::Quillpost},
                 {INT32_MIN, SmtpPreset::Quillpost}};
    for (const auto& c : cases) {
        MailOptions options;
        options.smtpServerOptions = static_cast<SmtpPreset>(c.stored);
        EXPECT_EQ(options.ActivePreset(), c.active) << c.stored;
    }
}

TEST(ServerSettingsTest, PresetListsAndNames) {
    const BuiltInServers servers = FixtureServers();
    using List = std::vector<std::string>;
    EXPECT_EQ(PresetServers(servers, SmtpPreset::Own), List{});
    EXPECT_EQ(PresetServers(servers, SmtpPreset::Yahoo), (List{"y1.example", "y2.example"}));
    EXPECT_EQ(PresetServers(servers, SmtpPreset::Gmail), List{"g.example"});
    EXPECT_EQ(PresetServers(servers, SmtpPreset::Quillpost), List{"relay.example"});
    EXPECT_EQ(PresetAccountNames(servers, SmtpPreset::Gmail), List{});
    EXPECT_EQ(PresetAccountNames(servers, SmtpPreset::Quillpost).size(), 10u);

    const char* labels[] = {"My own SMTP Server", "Yahoo! Mail", "Gmail", "Corvane Mail Server"};
    const char* keys[] = {"Own", "Yahoo", "Gmail", "Quillpost"};
    for (SmtpPreset preset : kSmtpPresets) {
        EXPECT_EQ(PresetLabel(preset), labels[static_cast<int>(preset)]);
        EXPECT_EQ(PresetKeyName(preset), keys[static_cast<int>(preset)]);
    }
}

// The shipped settings file must give every built-in value the records need.
TEST(ServerSettingsTest, ShippedSettingsFileHoldsTheBuiltInServers) {
    const auto settings = ProgramSettings::LoadFile(QUILLPOST_SOURCE_RESOURCES "quillpost.conf");
    ASSERT_TRUE(settings.has_value());
    const BuiltInServers servers = BuiltInServers::FromSettings(*settings);
    ASSERT_EQ(servers.yahooServers.size(), 11u);
    EXPECT_EQ(servers.yahooServers.front(), "smtp.mail.yahoo.com");
    EXPECT_EQ(servers.gmailServer, "smtp.gmail.com");
    EXPECT_EQ(servers.gmailAddressSuffix, "@gmail.com");
    ASSERT_EQ(servers.relayAccounts.size(), 10u);
    auto isReserved = [](const std::string& name) { return name.ends_with(".example"); };
    EXPECT_TRUE(isReserved(servers.relayServer)) << servers.relayServer;
    EXPECT_TRUE(std::all_of(servers.relayAccounts.begin(), servers.relayAccounts.end(), isReserved));
    ASSERT_EQ(servers.relayPassword.size(), 8u);
    EXPECT_TRUE(std::all_of(servers.relayPassword.begin(), servers.relayPassword.end(),
                            [](unsigned char c) { return std::isalnum(c); }));
    for (const char* page : {"home_page", "free_account_page"}) {
        EXPECT_NE(settings->Value(page).find(".example/"), std::string::npos) << page;
    }
    EXPECT_TRUE(settings->Value("support_address").ends_with(".example"));
}

// The merge's rate spaces its messages; a rate that does not parse sets none.
TEST(ServerSettingsTest, TheMergeRateSpacesTheMessagesOfASend) {
    MailOptions options;
    const std::pair<const char*, std::chrono::milliseconds> cases[] = {{"120/hour", std::chrono::seconds(30)},
                                                                       {"", std::chrono::milliseconds(0)},
                                                                       {"fast", std::chrono::milliseconds(0)}};
    for (const auto& [rate, interval] : cases) {
        options.mergeRate = rate;
        EXPECT_EQ(SessionTimingFor(options).messageInterval, interval) << rate;
    }
}

}  // namespace
}  // namespace quillpost
