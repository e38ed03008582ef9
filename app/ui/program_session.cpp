#include "app/ui/program_session.h"

#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>
#include <wx/wx.h>

#include "platform/random.h"

namespace quillpost {

ProgramSession::ProgramSession() = default;

ProgramSession::~ProgramSession() {
    // The composer refers to the shell and the store, so it goes first.
    delete composer_.get();
}

bool ProgramSession::Start(const ProgramParts& parts, const std::string& lock_folder) {
    instance_ = std::make_unique<wxSingleInstanceChecker>();
    // A marker that cannot be made at all does not keep the program from starting.
    if (instance_->Create(kInstanceName, wxString::FromUTF8(lock_folder)) && instance_->IsAnotherRunning()) {
        instance_.reset();
        wxMessageBox(kAlreadyRunningText, "Quillpost", wxOK | wxICON_WARNING, nullptr);
        return false;
    }
    SeedRandomOnce();
    shell_ = parts.makeShell();
    store_ = parts.makeStore();
    auto* composer = new ComposerDialog(*shell_, *store_, parts.documentsFolder ? parts.documentsFolder() : std::string{});
    composer_ = composer;
    if (wxTheApp) wxTheApp->SetTopWindow(composer);
    composer->Show();
    return true;
}

std::string DocumentsFolder() { return wxStandardPaths::Get().GetDocumentsDir().utf8_string(); }

}  // namespace quillpost
