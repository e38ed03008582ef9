// The quillpost window program. It takes no command-line arguments.
#include <wx/wx.h>

#include <memory>

#include "app/ui/program_session.h"
#include "app/data_folder.h"
#include "app/settings_store.h"
#include "shell/ui/desktop_shell.h"

namespace {

class QuillpostApp : public wxApp {
public:
    bool OnInit() override {
        session_ = std::make_unique<quillpost::ProgramSession>();
        quillpost::ProgramParts parts;
        parts.makeShell = [] { return std::make_unique<quillpost::DesktopShell>(quillpost::InstalledHelpBook()); };
        parts.makeStore = [] { return std::make_unique<quillpost::SettingsStore>(quillpost::SettingsStore::ForCurrentUser()); };
        parts.documentsFolder = [] { return quillpost::UserDocumentsFolder(); };
        return session_->Start(parts);
    }

    int OnExit() override {
        session_.reset();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<quillpost::ProgramSession> session_;
};

}  // namespace

wxIMPLEMENT_APP(QuillpostApp);
