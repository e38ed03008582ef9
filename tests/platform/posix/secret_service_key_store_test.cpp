// Password protection against a real Secret Service (gnome-keyring in a private
// D-Bus session), against none at all, and against one that never answers.
// run_secret_tests.sh sets up each situation and names it in
// QUILLPOST_SECRET_SERVICE; the user's real folders are never touched.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/settings_store.h"
#include "platform/hive_file.h"
#include "platform/secret_protection.h"
#include "platform/user_folders.h"

namespace quillpost {
namespace {

using Status = ProtectionKeyStore::Status;

class SecretServiceSituation : public ::testing::Test {
protected:
    // True when run_secret_tests.sh set up this situation, which also points
    // every user folder into a temporary folder.
    bool InSituation(std::string_view situation) {
        const char* current = std::getenv("QUILLPOST_SECRET_SERVICE");
        if (!current || current != situation) return false;
        const char* data = std::getenv("XDG_DATA_HOME");
        keyFile_ = DefaultKeyFilePath().value_or("");
        return data && keyFile_ == std::string(data) + "/Quillpost/protection.key";
    }

    // A whole round through the user's store: protected on save, opened on load
    // by a new store, as in the next run of the program.
    void ExpectPasswordSurvivesARestart() {
        ASSERT_TRUE(DefaultHivePath()->starts_with(std::getenv("XDG_CONFIG_HOME")));
        MailOptions options;
        options.Account(SmtpPreset::Own).authPass = "keyring-Pa55";
        SettingsStore::ForCurrentUser().Save(SettingsStore::kOptionGroup, {}, options);
        const auto hive = HiveFile::Open(*DefaultHivePath());
        ASSERT_TRUE(hive.has_value());
        const HiveValue* stored = hive->Find(PresetKeyPath(SmtpPreset::Own), "AuthPass");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->type, static_cast<uint32_t>(HiveType::Binary));

        MessageFields fields;
        MailOptions loaded;
        SettingsStore::ForCurrentUser().Load(fields, loaded);
        EXPECT_EQ(loaded.Account(SmtpPreset::Own).authPass, "keyring-Pa55");
    }

    std::string keyFile_;
};

TEST_F(SecretServiceSituation, KeyringHoldsTheKey) {
    if (!InSituation("keyring")) GTEST_SKIP() << "runs under run_secret_tests.sh keyring";
    SecretServiceKeyStore service;
    ASSERT_TRUE(service.Clear());
    ASSERT_EQ(service.Find().status, Status::Absent);

    const auto sealed = SecretProtector::ForCurrentUser()->Protect("pw");
    ASSERT_TRUE(sealed.has_value());
    const auto lookup = SecretServiceKeyStore().Find();
    EXPECT_EQ(lookup.status, Status::Found);
    EXPECT_FALSE(std::filesystem::exists(keyFile_));  // no fallback file beside the keyring
    EXPECT_EQ(SecretProtector::ForCurrentUser()->Unprotect(*sealed), "pw");

    ExpectPasswordSurvivesARestart();
    EXPECT_FALSE(std::filesystem::exists(keyFile_));
    // The key is the keyring's: without it, what was sealed no longer opens.
    ASSERT_TRUE(SecretServiceKeyStore().Clear());
    EXPECT_EQ(SecretProtector::ForCurrentUser()->Unprotect(*sealed), std::nullopt);
}

TEST_F(SecretServiceSituation, NoSecretServiceFallsBackToTheKeyFile) {
    if (!InSituation("none")) GTEST_SKIP() << "runs under run_secret_tests.sh none";
    EXPECT_EQ(SecretServiceKeyStore().Find().status, Status::Unavailable);

    const auto sealed = SecretProtector::ForCurrentUser()->Protect("pw");
    ASSERT_TRUE(sealed.has_value());
    struct stat info {};
    ASSERT_EQ(::stat(keyFile_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(SecretProtector::ForCurrentUser()->Unprotect(*sealed), "pw");
    ExpectPasswordSurvivesARestart();
}

// Owns the Secret Service's bus name on a connection of its own and drops every
// call sent to it, so that callers wait for a reply that never comes.
class SilentSecretService {
public:
    SilentSecretService() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            g_error_free(error);
            return;
        }
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection_) {
            g_error_free(error);
            return;
        }
        filter_ = g_dbus_connection_add_filter(connection_, DropCalls, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        owned_ = result == 1;  // the primary owner
    }
    ~SilentSecretService() {
        if (connection_) {
            g_dbus_connection_remove_filter(connection_, filter_);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }
    bool Owned() const { return owned_; }

private:
    static GDBusMessage* DropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    bool owned_ = false;
};

TEST_F(SecretServiceSituation, SilentSecretServiceIsGivenUpOn) {
    if (!InSituation("silent")) GTEST_SKIP() << "runs under run_secret_tests.sh silent";
    SilentSecretService silent;
    ASSERT_TRUE(silent.Owned());

    auto service = std::make_unique<SecretServiceKeyStore>(std::chrono::milliseconds(300));
    SecretServiceKeyStore* serviceStore = service.get();
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    stores.push_back(std::move(service));
    stores.push_back(std::make_unique<KeyFileStore>(keyFile_));
    SecretProtector protector(std::move(stores));

    const auto sealed = protector.Protect("pw");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(std::filesystem::exists(keyFile_));
    EXPECT_EQ(protector.Unprotect(*sealed), "pw");
    // Once given up on, the service is not asked again.
    EXPECT_EQ(serviceStore->Find().status, Status::Unavailable);
}

}  // namespace
}  // namespace quillpost
