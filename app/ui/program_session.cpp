#include "app/ui/program_session.h"

#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/wx.h>

#include "app/ui/window_resources.h"
#include "platform/program_settings.h"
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
    if (!LoadWindowResources()) {
        wxMessageBox("Quillpost cannot find its window templates in " +
                         wxString::FromUTF8(ResourceFolder().value_or("its resource folder")) +
                         ".\n\nPlease install the program again.",
                     "Quillpost", wxOK | wxICON_WARNING, nullptr);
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


}  // namespace quillpost
