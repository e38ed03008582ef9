#pragma once

#include <type_traits>  // wx/weakref.h needs it first

#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "shell/shell_actions.h"

namespace quillpost {

class InstanceRequests;
class SingleInstance;

// The name of the program's single-instance marker.
inline constexpr char kInstanceName[] = "quillpost";
inline constexpr char kAlreadyRunningText[] = "The program is running. There's only one instance at the same time.";

// What the program is made of; built only once no other instance runs.
struct ProgramParts {
    std::function<std::unique_ptr<ShellActions>()> makeShell;
    std::function<std::unique_ptr<SettingsStore>()> makeStore;
    std::function<std::string()> documentsFolder;
    // How long a later start waits for the running instance to come forward
    // (it may still be starting) before it shows the warning box instead.
    std::chrono::milliseconds runningInstanceWait{5000};
};

// The program from start-up to its end: the instance marker, the shell, the
// store and the composer window, which is the only main window.
class ProgramSession {
public:
    ProgramSession();
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // Runs start-up and shows the composer. When another instance runs, asks it
    // to come forward, shows the warning box when it does not, and returns false
    // having touched nothing else. instanceFolder: where the marker lives (see
    // SingleInstance), the per-user default when empty.
    bool Start(const ProgramParts& parts, const std::string& instanceFolder = {});

    // After a Start that returned false: whether the running instance came forward.
    bool BroughtRunningInstanceForward() const { return broughtForward_; }

    // The composer while its window exists.
    ComposerDialog* Composer() const { return composer_.get(); }

private:
    bool BringComposerForward(const std::string& startupId);

    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<InstanceRequests> requests_;
    bool broughtForward_ = false;
    std::unique_ptr<ShellActions> shell_;
    std::unique_ptr<SettingsStore> store_;
    wxWeakRef<ComposerDialog> composer_;
};

}  // namespace quillpost
