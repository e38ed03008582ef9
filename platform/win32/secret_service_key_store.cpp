#include "platform/secret_protection.h"

#include <windows.h>
#include <dpapi.h>
#include <openssl/crypto.h>

#include "platform/atomic_file.h"
#include "platform/file_io.h"

namespace quillpost {
namespace {

// The key in a file, sealed with the Data Protection API in the current
// user's scope: only this user's logon opens it.
class UserProtectedKeyStore final : public ProtectionKeyStore {
public:
    explicit UserProtectedKeyStore(std::string path) : path_(std::move(path)) {}

    Lookup Find() override {
        File file = File::Open(path_, FileAccess::Read);
        // Only a missing file counts as Absent. A file that exists but cannot be opened is
        // Unavailable, so its key is not taken for missing.
        if (!file.IsOpen()) return {errno == ENOENT ? Status::Absent : Status::Unavailable, {}};
        std::string sealed;
        char buffer[4096];
        for (;;) {
            const std::int64_t got = file.Read(buffer, sizeof buffer);
            if (got < 0) return {};
            if (got == 0) break;
            sealed.append(buffer, static_cast<std::size_t>(got));
            // Far more than a sealed key needs, so the file is not one of ours and reading stops.
            if (sealed.size() > 65536) return {Status::Absent, {}};
        }
        DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
        DATA_BLOB out{};
        // With UI_FORBIDDEN the call fails instead of showing a dialog.
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            // Damaged, or sealed for another user: a new key may replace it.
            return {Status::Absent, {}};
        }
        Lookup lookup{Status::Absent, {}};
        // Data of another length unseals but is no key; it stays Absent, and the copy below cannot
        // overrun the array.
        if (out.cbData == sizeof(ProtectionKey)) {
            lookup.status = Status::Found;
            std::copy(out.pbData, out.pbData + out.cbData, lookup.key.begin());
        }
        // The unsealed key lies in memory that Windows allocated: it is wiped first, then released
        // with LocalFree as the API requires.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return lookup;
    }

    bool Store(const ProtectionKey& key) override {
        const std::size_t slash = path_.find_last_of("\\/");
        if (slash != std::string::npos && slash > 0 && !CreateFolders(path_.substr(0, slash))) return false;
        ProtectionKey copy = key;
        DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
        DATA_BLOB out{};
        const bool sealed = CryptProtectData(&in, L"Quillpost password protection key", nullptr, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &out) != 0;
        OPENSSL_cleanse(copy.data(), copy.size());
        if (!sealed) return false;
        const bool written =
            WriteFileAtomically(path_, std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
        LocalFree(out.pbData);
        return written;
    }

private:
    std::string path_;
};

}  // namespace

std::shared_ptr<SecretProtector> SecretProtector::ForCurrentUser() {
    std::vector<std::unique_ptr<ProtectionKeyStore>> stores;
    // Without a default path the protector is given an empty list of stores.
    if (const auto path = DefaultKeyFilePath()) stores.push_back(std::make_unique<UserProtectedKeyStore>(*path));
    return std::make_shared<SecretProtector>(std::move(stores));
}

}  // namespace quillpost
