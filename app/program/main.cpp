// The quillpost window program. It takes no command-line arguments.
#include <wx/wx.h>

#include <memory>

#include "app/ui/program_session.h"
#include "app/data_folder.h"
#include "app/settings_store.h"
#include "delivery/session_reaper.h"
#include "shell/ui/desktop_shell.h"

namespace {

class QuillpostApp : public wxApp {
public:
    bool OnInit() override {
        session_ = std::make_unique<quillpost::ProgramSession>();
        quillpost::ProgramParts parts;
        parts.makeShell = [] { return std::make_unique<quillpost::DesktopShell>(quillpost::InstalledHelpBook()); };
        parts.makeStore = [] {
            return std::make_unique<quillpost::SettingsStore>(quillpost::SettingsStore::ForCurrentUser());
        };
        parts.documentsFolder = [] { return quillpost::UserDocumentsFolder(); };
        started_ = session_->Start(parts);
        // A start that brought the running instance forward has done its job.
        exitCode_ = session_->BroughtRunningInstanceForward() ? 0 : 1;
        return true;
    }

    int OnRun() override { return started_ ? wxApp::OnRun() : exitCode_; }

    int OnExit() override {
        session_.reset();
        // Sessions stopped by a closed window end before the libraries they use go.
        quillpost::JoinHandedSessions();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<quillpost::ProgramSession> session_;
    bool started_ = false;
    int exitCode_ = 0;
};

}  // namespace

wxIMPLEMENT_APP(QuillpostApp);
