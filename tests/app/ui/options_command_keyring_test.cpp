// The composer while the desktop's keyring takes seconds to store the key, as
// it does while its prompt waits for the user. run_with_slow_secret_service.sh
// starts a Secret Service that holds every store, on a D-Bus session of the
// test's own.
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "options/ui/options_dialog.h"
#include "platform/hive_file.h"
#include "platform/secret_protection.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/gtk_keys.h"

namespace quillpost::test {
namespace {

using namespace std::chrono_literals;

class SlowKeyring : public CreateEmailTest {
protected:
    SlowKeyring() { store_ = std::make_unique<SettingsStore>(KeyringStore()); }

    // The program's own arrangement: the Secret Service, then the key file.
    SettingsStore KeyringStore() const {
        std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
        keys.push_back(std::make_unique<SecretServiceKeyStore>());
        keys.push_back(std::make_unique<KeyFileStore>(folder_.File("protection.key")));
        return SettingsStore(folder_.File("settings.reg"), std::make_shared<SecretProtector>(std::move(keys)));
    }

    static std::string ServiceLog() {
        std::ifstream log(std::getenv("QUILLPOST_SECRET_SERVICE_LOG"));
        return std::string(std::istreambuf_iterator<char>(log), {});
    }

    static bool ServiceLogHas(const std::string& line) {
        std::ifstream log(std::getenv("QUILLPOST_SECRET_SERVICE_LOG"));
        for (std::string got; std::getline(log, got);) {
            if (got == line) return true;
        }
        return false;
    }

    // Pumps events until the condition holds or the time is up.
    template <typename Condition>
    static bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            PumpEvents();
            wxMilliSleep(10);
        }
        return true;
    }
};

TEST_F(SlowKeyring, OptionsOkWithoutAPasswordAsksTheKeyringNothing) {
    if (!std::getenv("QUILLPOST_SECRET_SERVICE_LOG")) {
        GTEST_SKIP() << "runs under run_with_slow_secret_service.sh";
    }
    const auto before = ServiceLog();
    Open();
    wxTEST_DIALOG(Click(kIdOptions), ExpectDialog<OptionsDialog>([](OptionsDialog* dialog) {
                      ClickButton(dialog, wxID_OK);
                      return wxID_OK;
                  }));
    ASSERT_TRUE(WaitFor([&] { return !composer_->Saver().Busy(); }, 10s));
    composer_->Destroy();
    composer_ = nullptr;
    PumpEvents();
    EXPECT_EQ(ServiceLog(), before) << "the Secret Service was asked before there was a secret";
    EXPECT_FALSE(std::filesystem::exists(folder_.File("protection.key")));
    // The options were stored, and reading them back asks nothing either.
    const auto hive = HiveFile::Open(folder_.File("settings.reg"));
    ASSERT_TRUE(hive.has_value());
    EXPECT_NE(hive->Find(PresetKeyPath(SmtpPreset::Quillpost), "AuthName"), nullptr);
    MessageFields fields;
    MailOptions loaded;
    KeyringStore().Load(fields, loaded);
    EXPECT_EQ(ServiceLog(), before);
}

TEST_F(SlowKeyring, TheComposerStaysLiveWhileTheKeyringStoresTheKeyAndThePasswordIsStored) {
    if (!std::getenv("QUILLPOST_SECRET_SERVICE_LOG")) {
        GTEST_SKIP() << "runs under run_with_slow_secret_service.sh";
    }
    Open();
    const auto pressed = std::chrono::steady_clock::now();
    wxTEST_DIALOG(Click(kIdOptions), ExpectDialog<OptionsDialog>([](OptionsDialog* dialog) {
                      wxDynamicCast(dialog->FindWindow(1038), wxTextCtrl)->ChangeValue("keyring-Pa55");
                      ClickButton(dialog, wxID_OK);
                      return wxID_OK;
                  }));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s) << "Options waited for the keyring";
    ASSERT_TRUE(WaitFor([] { return ServiceLogHas("CreateItem held"); }, 2s));
    ASSERT_TRUE(composer_->Saver().Busy());

    // While the keyring holds the call, the window draws and takes keys.
    int paints = 0;
    composer_->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    composer_->Refresh();
    EXPECT_TRUE(WaitFor([&] { return paints > 0; }, 1s)) << "no repaint";
    auto* subject = wxDynamicCast(composer_->FindWindow(kIdSubject), wxTextCtrl);
    subject->SetFocus();
    PumpEvents();
    SimulateKeys(subject, {GDK_KEY_q});
    EXPECT_TRUE(WaitFor([&] { return subject->GetValue() == "q"; }, 1s)) << "the key was not taken";
    EXPECT_TRUE(composer_->Saver().Busy()) << "the keyring answered before the window was tried";
    EXPECT_FALSE(ServiceLogHas("CreateItem answered"));

    ASSERT_TRUE(WaitFor([&] { return !composer_->Saver().Busy(); }, 10s));
    EXPECT_TRUE(ServiceLogHas("CreateItem answered"));
    // The key went to the keyring, not to the fallback file, and the password
    // is stored sealed and opens in the next run.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("protection.key")));
    const auto hive = HiveFile::Open(folder_.File("settings.reg"));
    ASSERT_TRUE(hive.has_value());
    const HiveValue* stored = hive->Find(PresetKeyPath(SmtpPreset::Quillpost), "AuthPass");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->type, static_cast<uint32_t>(HiveType::Binary));
    MessageFields fields;
    MailOptions loaded;
    KeyringStore().Load(fields, loaded);
    EXPECT_EQ(loaded.Account(SmtpPreset::Quillpost).authPass, "keyring-Pa55");
}

}  // namespace
}  // namespace quillpost::test
