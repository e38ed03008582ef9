#include "app/ui/program_session.h"

#include <cstdio>

#include <wx/msgdlg.h>
#include <wx/wx.h>

#include "app/ui/bring_forward.h"
#include "app/ui/instance_requests.h"
#include "app/ui/window_resources.h"
#include "delivery/temporary_message_file.h"
#include "platform/program_settings.h"
#include "platform/random.h"
#include "platform/secret_memory.h"
#include "platform/single_instance.h"
#include "platform/text.h"

namespace quillpost {

ProgramSession::ProgramSession() = default;

ProgramSession::~ProgramSession() {
    // Requests of later starts stop reaching the window before it goes.
    requests_.reset();
    // The composer refers to the shell and the store, so it goes first.
    delete composer_.get();
    instance_.reset();
}

bool ProgramSession::Start(const ProgramParts& parts, const std::string& instanceFolder) {
    instance_ = std::make_unique<SingleInstance>(kInstanceName, instanceFolder);
    // A marker that cannot be made at all does not keep the program from starting.
    if (instance_->CurrentRole() == SingleInstance::Role::Unavailable) {
        const std::string why = instance_->Problem().empty() ? "no one-instance marker could be made"
                                                             : EscapeControlCharacters(instance_->Problem());
        std::fprintf(stderr,
                     "quillpost: %s; running without the one-instance lock, so a later start will not "
                     "find this window.\n",
                     why.c_str());
    }
    if (instance_->CurrentRole() == SingleInstance::Role::Second) {
        // The box only when the running instance does not answer (it may be stuck).
        broughtForward_ = instance_->AskToComeForward({LaunchStartupId()}, parts.runningInstanceWait);
        instance_.reset();
        if (!broughtForward_) wxMessageBox(kAlreadyRunningText, "Quillpost", wxOK | wxICON_WARNING, nullptr);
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
    // The window holds the stored passwords (and the one being typed) while it runs.
    KeepSecretsOutOfCrashDumps();
    shell_ = parts.makeShell();
    store_ = parts.makeStore();
    // What killed runs of this user left; files a running send holds stay.
    store_->RemoveLeftovers();
    RemoveLeftoverMessageFiles();
    auto* composer =
        new ComposerDialog(*shell_, *store_, parts.documentsFolder ? parts.documentsFolder() : std::string{});
    composer_ = composer;
    if (wxTheApp) wxTheApp->SetTopWindow(composer);
    composer->Show();
    // Settings or keys another user could have planted are not used; say which and why.
    if (const std::vector<std::string> refusals = store_->Refusals(); !refusals.empty()) {
        std::string text;
        for (const std::string& refusal : refusals) {
            std::fprintf(stderr, "quillpost: %s\n", refusal.c_str());
            text += (text.empty() ? "" : "\n\n") + refusal;
        }
        wxMessageBox(wxString::FromUTF8(text), "Quillpost", wxOK | wxICON_WARNING, composer);
    }
    if (instance_->CurrentRole() == SingleInstance::Role::First) {
        requests_ = std::make_unique<InstanceRequests>(
            [this](const std::string& startupId) { return BringComposerForward(startupId); });
        instance_->Listen(requests_->Handler());
    }
    return true;
}

bool ProgramSession::BringComposerForward(const std::string& startupId) {
    ComposerDialog* composer = composer_.get();
    if (!composer || composer->IsBeingDeleted()) return false;
    BringWindowForward(*composer, startupId);
    return true;
}

}  // namespace quillpost
