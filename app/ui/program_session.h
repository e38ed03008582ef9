#pragma once

#include <type_traits>  // wx/weakref.h needs it first

#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "shell/shell_actions.h"

class wxSingleInstanceChecker;

namespace quillpost {

// The single-instance marker: a lock file of this name in the home folder.
inline constexpr char kInstanceName[] = ".quillpost-instance.lock";
inline constexpr char kAlreadyRunningText[] = "The program is running. There's only one instance at the same time.";

// What the program is made of; built only once no other instance runs.
struct ProgramParts {
    std::function<std::unique_ptr<ShellActions>()> makeShell;
    std::function<std::unique_ptr<SettingsStore>()> makeStore;
    std::function<std::string()> documentsFolder;
};

// The program from start-up to its end: the instance marker, the shell, the
// store and the composer window, which is the only main window.
class ProgramSession {
public:
    ProgramSession();
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // Runs start-up and shows the composer. When another instance runs, shows
    // the warning box and returns false having touched nothing else.
    // lock_folder: where the marker lives, the home folder when empty.
    bool Start(const ProgramParts& parts, const std::string& lock_folder = {});

    // The composer while its window exists.
    ComposerDialog* Composer() const { return composer_.get(); }

private:
    std::unique_ptr<wxSingleInstanceChecker> instance_;
    std::unique_ptr<ShellActions> shell_;
    std::unique_ptr<SettingsStore> store_;
    wxWeakRef<ComposerDialog> composer_;
};

}  // namespace quillpost
