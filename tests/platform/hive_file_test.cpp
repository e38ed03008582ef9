#include "platform/hive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

constexpr uint32_t kText = static_cast<uint32_t>(HiveType::Text);
constexpr uint32_t kBinary = static_cast<uint32_t>(HiveType::Binary);
constexpr uint32_t kNumber = static_cast<uint32_t>(HiveType::Number);
constexpr std::string_view kKey = "Software\\Quillpost\\Options";

HiveValue Text(std::string_view text) { return {kText, std::string(text) + '\0'}; }

TEST(HiveFileTest, EveryKindOfValueSurvivesWritingAndReading) {
    const struct {
        const char* name;
        HiveValue value;
    } cases[] = {
        {"Plain", Text("C:/pages/index.html")},
        {"Empty", Text("")},
        {"Quotes and backslashes", Text(R"(say "hi" \\server\share\)")},
        {"Utf8", Text("Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x82\xac")},
        {"Line ends", Text("one\r\ntwo\tthree")},
        {"Embedded zero", {kText, std::string("ab\0cd\0", 6)}},
        {"No terminator", {kText, "abc"}},
        {"Number", {kNumber, std::string("\x78\x56\x34\x12", 4)}},
        {"Short number", {kNumber, std::string("\x01\x02", 2)}},
        {"Binary", {kBinary, std::string("\x00\xff\x10\"\\", 5)}},
        {"Empty binary", {kBinary, ""}},
        {"Long binary", {kBinary, std::string(1000, '\xab')}},
        {"Other type", {7, std::string("a\0b\0\0", 5)}},
        {"", Text("the default value")},
        {"Name \"quoted\" \\", Text("x")},
    };
    HiveFile hive("unused");
    for (const auto& c : cases) hive.Set(kKey, c.name, c.value);
    hive.CreateKey("Software\\Quillpost\\Empty");

    const HiveFile read = HiveFile::Parse("unused", hive.Serialize());
    for (const auto& c : cases) {
        const HiveValue* value = read.Find(kKey, c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(*value, c.value) << c.name;
    }
    EXPECT_TRUE(read.HasKey("Software\\Quillpost\\Empty"));
    // Long hex data is wrapped into continued lines rather than one huge line.
    const std::string text = hive.Serialize();
    EXPECT_NE(text.find(",\\\n  ab,"), std::string::npos);
}

TEST(HiveFileTest, WritesRegedit4Text) {
    HiveFile hive("unused");
    hive.WriteText(kKey, "MailFrom", R"(Ann "A" <a@b.example>)");
    hive.WriteNumber(kKey, "MailType", 26);
    hive.WriteBinary("Software\\Quillpost\\Options\\Own", "AuthPass", "\x01\xfe");
    EXPECT_EQ(hive.Serialize(),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options]\n"
              "\"MailFrom\"=\"Ann \\\"A\\\" <a@b.example>\"\n"
              "\"MailType\"=dword:0000001a\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillpost\\Options\\Own]\n"
              "\"AuthPass\"=hex:01,fe\n"
              "\n");
}

TEST(HiveFileTest, ReadsHandWrittenFilesAsTheRegistryWould) {
    const HiveFile hive = HiveFile::Parse("unused",
                                          "REGEDIT4\r\n"
                                          "; a comment\r\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\Quillpost\\Options]\r\n"
                                          "\"Foreign\"=dword:00000001\r\n"
                                          "[hkey_current_user\\SOFTWARE\\quillpost\\options]\r\n"
                                          "\"mailtype\"=dword:1\r\n"
                                          "\"Path\"=\"C:\\temp\\a.htm\"\r\n"
                                          "\"Bytes\"=hex:01, 02,\\\r\n"
                                          "   03\r\n"
                                          "\"Twice\"=\"first\"\r\n"
                                          "\"Twice\"=\"second\"\r\n");
    EXPECT_EQ(hive.ReadNumber("Software\\Quillpost\\Options", "MailType"), 1u);
    EXPECT_EQ(hive.ReadNumber("Software\\Quillpost\\Options\\", "MAILTYPE"), 1u);
    EXPECT_EQ(hive.ReadNumber(kKey, "Foreign"), std::nullopt);
    // A lone backslash that escapes nothing stands for itself.
    EXPECT_EQ(hive.ReadText(kKey, "Path"), "C:\\temp\\a.htm");
    EXPECT_EQ(hive.Find(kKey, "Bytes")->data, "\x01\x02\x03");
    EXPECT_EQ(hive.ReadText(kKey, "Twice"), "second");
    EXPECT_TRUE(hive.HasKey("Software\\Quillpost"));
    EXPECT_TRUE(hive.HasKey("software\\quillpost\\"));
    EXPECT_FALSE(hive.HasKey("Software\\Quill"));
}

// The hive's root holds values like any key, however its section is written.
TEST(HiveFileTest, RootSectionKeepsItsValuesThroughSaveAndRead) {
    for (const char* section : {"[HKEY_CURRENT_USER]", "[HKEY_CURRENT_USER\\]", "[hkey_current_user\\\\]"}) {
        const HiveFile first = HiveFile::Parse("unused", std::string("REGEDIT4\n") + section + "\n\"Top\"=\"x\"\n");
        ASSERT_EQ(first.ReadText("", "Top"), "x") << section;
        const std::string written = first.Serialize();
        EXPECT_NE(written.find("\n[HKEY_CURRENT_USER]\n\"Top\"=\"x\"\n"), std::string::npos) << written;
        const HiveFile second = HiveFile::Parse("unused", written);
        EXPECT_EQ(second.ReadText("", "Top"), "x") << section;
        EXPECT_EQ(second.Serialize(), written) << section;
    }
    // Only the user's hive itself: a longer root name is another hive.
    EXPECT_FALSE(HiveFile::Parse("unused", "[HKEY_CURRENT_USERS]\n\"Top\"=\"x\"\n").HasKey(""));
}

TEST(HiveFileTest, TypedReadsFollowRegistryRules) {
    HiveFile hive("unused");
    hive.Set(kKey, "Text", {kText, std::string("abc\0ignored\0", 12)});
    hive.Set(kKey, "Short", {kNumber, "ab"});
    hive.Set(kKey, "FourBytesOfText", {kText, "abc"});
    hive.WriteNumber(kKey, "Number", 0xfffffffe);
    EXPECT_EQ(hive.ReadText(kKey, "Text"), "abc");
    EXPECT_EQ(hive.ReadText(kKey, "Missing"), std::nullopt);
    EXPECT_EQ(hive.ReadNumber(kKey, "Short"), std::nullopt);
    EXPECT_EQ(hive.ReadNumber(kKey, "Number"), 0xfffffffeu);
    EXPECT_EQ(hive.ReadNumber(kKey, "Text"), std::nullopt);
    hive.Set(kKey, "Four", {kText, "abc"});
    EXPECT_EQ(hive.ReadNumber(kKey, "Four"), std::nullopt);
    hive.Set(kKey, "Four", {kBinary, std::string("\x01\0\0\0", 4)});
    EXPECT_EQ(hive.ReadNumber(kKey, "Four"), 1u);  // the stored type is not checked

    // Removing a value leaves the others where they are.
    EXPECT_TRUE(hive.Remove(kKey, "SHORT"));
    EXPECT_FALSE(hive.Remove(kKey, "Short"));
    EXPECT_EQ(hive.Find(kKey, "Short"), nullptr);
    EXPECT_EQ(hive.ReadNumber(kKey, "Number"), 0xfffffffeu);
    hive.WriteNumber(kKey, "four", 2);
    EXPECT_EQ(hive.ReadNumber(kKey, "Four"), 2u);
    EXPECT_EQ(hive.Keys().front().values.back().name, "Four");
}

// What survives a damaged file: every value that still parses.
TEST(HiveFileTest, DamagedFilesYieldWhatCanBeRead) {
    const std::string whole =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillpost\\Options]\n"
        "\"MailType\"=dword:00000001\n"
        "\"MailSubject\"=\"Hello\"\n"
        "\"Data\"=hex:01,02,\\\n  03,04\n"
        "\"MailFrom\"=\"a@b.example\"\n";
    const struct {
        const char* name;
        std::string text;
        bool type, subject, data, from;
    } cases[] = {
        {"whole", whole, true, true, true, true},
        {"cut inside a text", whole.substr(0, whole.find("Hello") + 3), true, false, false, false},
        {"cut after a continued line", whole.substr(0, whole.find("  03")), true, true, false, false},
        {"cut inside a byte", whole.substr(0, whole.find("03,04") + 4), true, true, false, false},
        {"cut after a comma", whole.substr(0, whole.find("03,04") + 3), true, true, false, false},
        {"cut between two bytes", whole.substr(0, whole.find("03,04") + 2), true, true, false, false},
        {"cut inside a number", whole.substr(0, whole.find("00000001") + 5), false, false, false, false},
        {"garbled lines", std::string("\x01\xff\"MailX\n[") + whole + "\"Bad\"=dword:zz\n\"Bad2\"=hex:1\n\x80\x81",
         true, true, true, true},
        {"values before any key", "\"MailType\"=dword:00000001\n", false, false, false, false},
        {"no header", whole.substr(whole.find('[')), true, true, true, true},
        {"empty", "", false, false, false, false},
        {"binary noise", std::string("\0\x01\x02\xfe\n\n\0", 7), false, false, false, false},
    };
    for (const auto& c : cases) {
        const HiveFile hive = HiveFile::Parse("unused", c.text);
        EXPECT_EQ(hive.ReadNumber(kKey, "MailType").has_value(), c.type) << c.name;
        EXPECT_EQ(hive.ReadText(kKey, "MailSubject").has_value(), c.subject) << c.name;
        EXPECT_EQ(hive.Find(kKey, "Data") != nullptr, c.data) << c.name;
        EXPECT_EQ(hive.ReadText(kKey, "MailFrom").has_value(), c.from) << c.name;
        if (c.data) {
            EXPECT_EQ(hive.Find(kKey, "Data")->data, "\x01\x02\x03\x04") << c.name;
        }
    }
}

TEST(HiveFileTest, SavesWholeFilesPrivatelyAndAtomically) {
    test::TempDir dir;
    const std::string path = dir.File("config/Quillpost/settings.reg");
    auto hive = HiveFile::Open(path);
    ASSERT_TRUE(hive.has_value());  // a missing file is an empty hive
    EXPECT_TRUE(hive->Keys().empty());
    hive->WriteText(kKey, "MailTo", std::string(3 << 20, 'x'));
    ASSERT_TRUE(hive->Save());

    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    if (const auto bits = test::PermissionBits(path)) {
        EXPECT_EQ(*bits, 0600u);
    }
    if (const auto bits = test::PermissionBits(dir.File("config/Quillpost"))) {
        EXPECT_EQ(*bits, 0700u);
    }

    hive->WriteText(kKey, "MailTo", "short");
    ASSERT_TRUE(hive->Save());
    EXPECT_EQ(HiveFile::Open(path)->ReadText(kKey, "MailTo"), "short");
    // Only the file itself is left in its folder: no temporary files.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.File("config/Quillpost"))) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(HiveFileTest, UnreadableOrUnwritablePlaces) {
    test::TempDir dir;
    // A folder where the file should be cannot be read, and must not be replaced.
    std::filesystem::create_directories(dir.File("settings.reg"));
    const auto folder = HiveFile::Open(dir.File("settings.reg"));
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().cause, HiveFile::OpenFailure::Unreadable);
    EXPECT_EQ(folder.error().text.rfind(dir.File("settings.reg") + " cannot be read: ", 0), 0u) << folder.error().text;
    // A regular file where the folder should be.
    const std::string blocker = dir.Write("blocker", "x");
    HiveFile hive(blocker + "/Quillpost/settings.reg");
    hive.WriteNumber(kKey, "MailType", 1);
    EXPECT_FALSE(hive.Save());
}

TEST(HiveFileTest, UpdatesFromSeveralThreadsKeepEachOthersValues) {
    const test::TempDir dir;
    const std::string path = dir.File("settings.reg");
    constexpr uint32_t kRounds = 40;
    auto writer = [&](std::string_view name) {
        for (uint32_t round = 1; round <= kRounds; ++round) {
            EXPECT_TRUE(HiveFile::Update(path, [&](HiveFile& hive) {
                hive.WriteNumber(kKey, name, round);
                return true;
            }));
        }
    };
    std::thread options(writer, "Options");
    std::thread lastSent(writer, "LastSent");
    options.join();
    lastSent.join();
    const Result<HiveFile, HiveFile::OpenFailure> hive = HiveFile::Open(path);
    ASSERT_TRUE(hive);
    EXPECT_EQ(hive->ReadNumber(kKey, "Options"), kRounds);
    EXPECT_EQ(hive->ReadNumber(kKey, "LastSent"), kRounds);

    // A change that gives up saves nothing.
    EXPECT_FALSE(HiveFile::Update(path, [](HiveFile& h) {
        h.WriteNumber(kKey, "Options", 0);
        return false;
    }));
    EXPECT_EQ(HiveFile::Open(path)->ReadNumber(kKey, "Options"), kRounds);
}

}  // namespace
}  // namespace quillpost
