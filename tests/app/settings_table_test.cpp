#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <span>
#include <string>

#include "app/settings_store.h"
#include "delivery/sent_history.h"
#include "options/option_settings.h"
#include "platform/settings_hive.h"
#include "tests/support/setting_samples.h"
#include "tests/support/settings_place.h"

namespace quillpost {
namespace {

template <typename Record>
Record Sampled(std::span<const Setting<Record>> settings, bool second = false) {
    Record record{};
    for (const Setting<Record>& setting : settings) test::SetSample(setting, record, second);
    return record;
}

// Each stored value has the registry type its kind names, and its bytes.
template <typename Record>
void ExpectStored(std::span<const Setting<Record>> settings, const SettingsKeys& hive, std::string_view key,
                  const Record& record) {
    for (const Setting<Record>& setting : settings) {
        SCOPED_TRACE(std::string(key) + " " + std::string(setting.name));
        const std::optional<HiveValue> value = hive.Value(key, setting.name);
        ASSERT_TRUE(value);
        switch (setting.kind) {
            case SettingKind::Text:
                EXPECT_EQ(value->type, 1u);  // REG_SZ
                EXPECT_EQ(value->data, record.*setting.text + std::string(1, '\0'));
                break;
            case SettingKind::Wide:
                EXPECT_EQ(value->type, 3u);  // REG_BINARY
                ASSERT_EQ(value->data.size(), 8u);
                EXPECT_EQ(DecodeLittleEndian(value->data), static_cast<uint64_t>(setting.number(record)));
                break;
            case SettingKind::Flag:
                EXPECT_EQ(value->type, 4u);  // REG_DWORD
                EXPECT_EQ(value->data, std::string(setting.number(record) ? "\x01" : "\x00", 1) + std::string(3, '\0'));
                break;
            case SettingKind::Number:
            case SettingKind::Choice:
                EXPECT_EQ(value->type, 4u);
                ASSERT_EQ(value->data.size(), 4u);
                EXPECT_EQ(DecodeLittleEndian(value->data), static_cast<uint32_t>(setting.number(record)));
                break;
        }
    }
}

template <typename Record>
bool SameValue(const Setting<Record>& setting, const Record& one, const Record& other) {
    return setting.kind == SettingKind::Text ? one.*setting.text == other.*setting.text
                                             : setting.number(one) == setting.number(other);
}

// A table whose two rows name one member, or one name twice (the registry
// ignores letter case), would lose a value.
template <typename Record>
void ExpectOneMemberAndNameEach(std::span<const Setting<Record>> settings) {
    std::set<std::string> names;
    for (const Setting<Record>& changed : settings) {
        std::string name(changed.name);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(name).second) << changed.name << " twice";
        Record record{};
        test::SetSample(changed, record);
        const Record defaults{};
        for (const Setting<Record>& other : settings) {
            if (&other == &changed) continue;
            EXPECT_TRUE(SameValue(other, record, defaults)) << changed.name << " also changes " << other.name;
        }
        // Reset gives the member's default back.
        changed.Reset(record);
        EXPECT_TRUE(SameValue(changed, record, defaults)) << changed.name;
    }
}

TEST(SettingsTableTest, EveryRowNamesAMemberOfItsOwnAndResetsToItsDefault) {
    ExpectOneMemberAndNameEach<MessageFields>(kMessageSettings);
    ExpectOneMemberAndNameEach<MailOptions>(kOptionSettings);
    ExpectOneMemberAndNameEach<SmtpAccount>(kAccountSettings);
    ExpectOneMemberAndNameEach<ProgramState>(kProgramStateSettings);
    ExpectOneMemberAndNameEach<LastSentRecord>(kLastSentSettings);
}

TEST(SettingsTableTest, EveryOptionAndMessageSettingIsSavedAndLoadedBack) {
    const test::SettingsPlace place;
    const SettingsStore store(place.Location(), nullptr);
    const MessageFields fields = Sampled<MessageFields>(kMessageSettings);
    MailOptions options = Sampled<MailOptions>(kOptionSettings);
    for (SmtpPreset preset : kSmtpPresets) {
        options.Account(preset) = Sampled<SmtpAccount>(kAccountSettings, preset == SmtpPreset::Yahoo);
    }
    ASSERT_TRUE(store.Save(SettingsStore::kOptionGroup | SettingsStore::kMessageGroup, fields, options));

    MessageFields loadedFields;
    MailOptions loadedOptions;
    store.Load(loadedFields, loadedOptions);
    EXPECT_EQ(loadedFields, fields);
    EXPECT_EQ(loadedOptions, options);

    ASSERT_TRUE(SettingsHive(place.Location()).Read([&](const SettingsKeys& hive) {
        ExpectStored<MessageFields>(kMessageSettings, hive, kOptionsKey, fields);
        ExpectStored<MailOptions>(kOptionSettings, hive, kOptionsKey, options);
        for (SmtpPreset preset : kSmtpPresets) {
            ExpectStored<SmtpAccount>(kAccountSettings, hive, PresetKeyPath(preset), options.Account(preset));
        }
    }));
}

TEST(SettingsTableTest, ProgramStateAndLastSentRecordAreReadBackFromTheirRows) {
    const test::SettingsPlace place;
    const ProgramState state = Sampled<ProgramState>(kProgramStateSettings);
    const LastSentRecord record = Sampled<LastSentRecord>(kLastSentSettings);
    ASSERT_TRUE(SettingsHive(place.Location()).Update([&](SettingsKeys& hive) {
        WriteSettings<ProgramState>(kProgramStateSettings, hive, kOptionsKey, state);
        WriteSettings<LastSentRecord>(kLastSentSettings, hive, kLastSentKey, record);
        return true;
    }));

    const SettingsStore store(place.Location(), nullptr);
    EXPECT_EQ(store.AddressBookFile(), state.addressBookFile);
    EXPECT_EQ(store.TakeFirstRun(), state.firstRun);
    EXPECT_EQ(store.TakeFirstRun(), 0u);
    EXPECT_EQ(ReadLastSentRecord(place.Location()), record);

    ASSERT_TRUE(SettingsHive(place.Location()).Read([&](const SettingsKeys& hive) {
        ExpectStored<LastSentRecord>(kLastSentSettings, hive, kLastSentKey, record);
    }));
}

// Stored values no window writes: a range's outside, a flag other than 1, a
// choice this version has no entry for, a number at the ends of 32 bits.
template <typename Record>
void ExpectOddStoredValues(std::span<const Setting<Record>> settings) {
    const test::SettingsPlace place;
    for (const Setting<Record>& setting : settings) {
        if (setting.kind == SettingKind::Text || setting.kind == SettingKind::Wide) continue;
        SCOPED_TRACE(std::string(setting.name));
        const Record defaults{};
        const auto readBack = [&](uint32_t stored) {
            Record record{};
            SettingsHive(place.Location()).Update([&](SettingsKeys& hive) {
                hive.WriteNumber("Software\\Test", setting.name, stored);
                return true;
            });
            SettingsHive(place.Location()).Read([&](const SettingsKeys& hive) {
                EXPECT_TRUE(setting.Read(hive, "Software\\Test", record));
            });
            return setting.number(record);
        };
        switch (setting.kind) {
            case SettingKind::Flag:
                EXPECT_EQ(readBack(2), 1);
                EXPECT_EQ(readBack(0), 0);
                break;
            case SettingKind::Choice:
                // Kept whatever it is, unless the row names its entries.
                EXPECT_EQ(readBack(7), setting.outsideReadsAsDefault ? setting.number(defaults) : 7);
                break;
            case SettingKind::Number:
                if (setting.HasRange()) {
                    const int64_t below = readBack(static_cast<uint32_t>(setting.lowest - 1));
                    const int64_t above = readBack(static_cast<uint32_t>(setting.highest + 1));
                    if (setting.outsideReadsAsDefault) {
                        EXPECT_EQ(below, setting.number(defaults));
                        EXPECT_EQ(above, setting.number(defaults));
                    } else {
                        // Kept as stored, taken into the range where it is used.
                        EXPECT_EQ(below, setting.lowest - 1);
                        EXPECT_EQ(above, setting.highest + 1);
                        EXPECT_EQ(setting.Clamp(below), setting.lowest);
                        EXPECT_EQ(setting.Clamp(above), setting.highest);
                    }
                } else {
                    const int64_t all = readBack(0xFFFF'FFFFu);
                    EXPECT_TRUE(all == -1 || all == 0xFFFF'FFFF) << all;
                }
                break;
            case SettingKind::Text:
            case SettingKind::Wide: break;
        }
    }
}

TEST(SettingsTableTest, OddStoredNumbersReadAsTheirRowsSay) {
    ExpectOddStoredValues<MessageFields>(kMessageSettings);
    ExpectOddStoredValues<MailOptions>(kOptionSettings);
    ExpectOddStoredValues<SmtpAccount>(kAccountSettings);
    ExpectOddStoredValues<ProgramState>(kProgramStateSettings);
    ExpectOddStoredValues<LastSentRecord>(kLastSentSettings);
}

TEST(SettingsTableTest, TheWaitsOfASendAreTakenIntoTheRowsRanges) {
    MailOptions options;
    options.sendPause = -5;
    options.serverTimeout = 1'000'000;
    const SessionTiming timing = SessionTimingFor(options);
    EXPECT_EQ(timing.batchPause, std::chrono::seconds(kSendPauseSetting.lowest));
    EXPECT_EQ(timing.replyTimeout, std::chrono::seconds(kServerTimeoutSetting.highest));
}

}  // namespace
}  // namespace quillpost
