#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/secret_protection.h"
#include "shell/shell_actions.h"

namespace quillpost::test {

// A shell whose every action succeeds and does nothing: for windows shown to be
// photographed or listed, not driven.
class QuietShell : public ShellActions {
public:
    int OpenWithShell(const std::string&, ShowMode) override { return kShellStarted; }
    void SelectInExplorer(const std::string&) override {}
    bool ShowHelp(ShowMode) override { return true; }
    void CloseHelp() override {}
};

// Password protection with its key in a file of a scratch folder, not in the desktop's keyring.
inline std::shared_ptr<SecretProtector> ScratchProtector(const std::string& keyFile) {
    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(keyFile));
    return std::make_shared<SecretProtector>(std::move(keys));
}

}  // namespace quillpost::test
