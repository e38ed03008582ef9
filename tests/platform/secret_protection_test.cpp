#include "platform/secret_protection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace quillpost {
namespace {

using Status = ProtectionKeyStore::Status;

// Stands in for the Secret Service: answers as told and records what it stores.
class FakeKeyStore final : public ProtectionKeyStore {
public:
    FakeKeyStore(Status status, bool accepts, ProtectionKey key = {}) : status_(status), accepts_(accepts), key_(key) {}
    Lookup Find() override { return {status_, key_}; }
    bool Store(const ProtectionKey& key) override {
        ++stores;
        if (!accepts_) return false;
        key_ = key;
        status_ = Status::Found;
        return true;
    }
    int stores = 0;

private:
    Status status_;
    bool accepts_;
    ProtectionKey key_;
};

struct Protector {
    FakeKeyStore* service = nullptr;
    std::unique_ptr<SecretProtector> protector;
};

Protector MakeProtector(const std::string& keyFile, std::unique_ptr<FakeKeyStore> service = nullptr) {
    Protector made;
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    if (service) {
        made.service = service.get();
        stores.push_back(std::move(service));
    }
    stores.push_back(std::make_unique<KeyFileStore>(keyFile));
    made.protector = std::make_unique<SecretProtector>(std::move(stores));
    return made;
}

TEST(SecretProtectionTest, KeyFileIsMadeOnFirstUseAndServesLaterRuns) {
    test::TempDir dir;
    const std::string keyFile = dir.File("data/Quillpost/protection.key");
    auto first = MakeProtector(keyFile);
    EXPECT_EQ(first.protector->Unprotect(std::string(40, '\1')), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(keyFile));  // unprotecting makes no key

    const auto sealed = first.protector->Protect("pa55word");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(first.protector->Unprotect(*sealed), "pa55word");
    ASSERT_TRUE(std::filesystem::is_regular_file(keyFile));
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    if (const auto bits = test::PermissionBits(keyFile)) {
        EXPECT_EQ(*bits, 0600u);
    }
    if (const auto bits = test::PermissionBits(dir.File("data/Quillpost"))) {
        EXPECT_EQ(*bits, 0700u);
    }

    EXPECT_EQ(MakeProtector(keyFile).protector->Unprotect(*sealed), "pa55word");
    // Another user's key opens nothing.
    auto other = MakeProtector(dir.File("other.key"));
    ASSERT_TRUE(other.protector->Protect("y").has_value());
    EXPECT_EQ(other.protector->Unprotect(*sealed), std::nullopt);
}

TEST(SecretProtectionTest, DamagedValuesDoNotOpen) {
    test::TempDir dir;
    auto made = MakeProtector(dir.File("protection.key"));
    const std::string sealed = *made.protector->Protect("secret text");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"other version", "\x02" + sealed.substr(1)},
        {"nonce changed", sealed.substr(0, 5) + static_cast<char>(sealed[5] ^ 1) + sealed.substr(6)},
        {"ciphertext changed", sealed.substr(0, 14) + static_cast<char>(sealed[14] ^ 0x80) + sealed.substr(15)},
        {"tag changed", sealed.substr(0, sealed.size() - 1) + static_cast<char>(sealed.back() ^ 1)},
        {"cut short", sealed.substr(0, sealed.size() - 1)},
        {"only a header", sealed.substr(0, 13)},
        {"empty", ""},
        {"extended", sealed + "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(made.protector->Unprotect(c.bytes), std::nullopt) << c.name;
    EXPECT_EQ(made.protector->Unprotect(sealed), "secret text");
}

TEST(SecretProtectionTest, DamagedKeyFileIsReplacedAndUnreadableOneLeftAlone) {
    test::TempDir dir;
    const std::string keyFile = dir.Write("protection.key", "too short");
    const auto sealed = MakeProtector(keyFile).protector->Protect("x");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    EXPECT_EQ(MakeProtector(keyFile).protector->Unprotect(*sealed), "x");

    // A key path that cannot be read (here a folder): no key, nothing replaced.
    std::filesystem::create_directories(dir.File("folder.key"));
    auto blocked = MakeProtector(dir.File("folder.key"));
    EXPECT_EQ(blocked.protector->Protect("x"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.key")));
}

// Which store gets a new key, and which keys open what.
TEST(SecretProtectionTest, KeyGoesToTheFirstStoreThatAnswers) {
    test::TempDir dir;
    const std::string keyFile = dir.File("protection.key");
    {
        auto made = MakeProtector(keyFile, std::make_unique<FakeKeyStore>(Status::Absent, true));
        ASSERT_TRUE(made.protector->Protect("a").has_value());
        EXPECT_EQ(made.service->stores, 1);
        EXPECT_FALSE(std::filesystem::exists(keyFile));
    }
    {
        // The service answers but refuses the item: the key file takes it.
        auto made = MakeProtector(keyFile, std::make_unique<FakeKeyStore>(Status::Absent, false));
        ASSERT_TRUE(made.protector->Protect("a").has_value());
        EXPECT_EQ(made.service->stores, 1);
        EXPECT_TRUE(std::filesystem::exists(keyFile));
        std::filesystem::remove(keyFile);
    }
    // No service: the key file holds the key.
    auto offline = MakeProtector(keyFile, std::make_unique<FakeKeyStore>(Status::Unavailable, true));
    const std::string sealedByFile = *offline.protector->Protect("by file");
    EXPECT_EQ(offline.service->stores, 0);
    ASSERT_TRUE(std::filesystem::exists(keyFile));

    // Later the service answers with a key of its own: new values use it, and
    // values sealed with the file's key still open.
    ProtectionKey serviceKey{};
    serviceKey.fill(7);
    auto online = MakeProtector(keyFile, std::make_unique<FakeKeyStore>(Status::Found, true, serviceKey));
    EXPECT_EQ(online.protector->Unprotect(sealedByFile), "by file");
    const std::string sealedByService = *online.protector->Protect("by service");
    EXPECT_EQ(offline.protector->Unprotect(sealedByService), std::nullopt);
    EXPECT_EQ(online.protector->Unprotect(sealedByService), "by service");
    EXPECT_EQ(online.service->stores, 0);
}

}  // namespace
}  // namespace quillpost
