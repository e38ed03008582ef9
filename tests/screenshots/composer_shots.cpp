// The composer window and its four popups, with sample fields.
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <fstream>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "platform/secret_protection.h"
#include "shell/shell_actions.h"
#include "tests/screenshots/screenshot.h"
#include "tests/support/quiet_shell.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::shots {
namespace {

using test::QuietShell;

// A composer whose popups are photographed instead of run.
class PhotographedComposer : public ComposerDialog {
public:
    PhotographedComposer(ShellActions& shell, SettingsStore& store, const std::string& documents, Camera& camera)
        : ComposerDialog(shell, store, documents), camera_(camera) {}

    // The name is stored before the event is sent, because RunPopup reads it while ProcessEvent is
    // still running. The picture has been taken when this returns.
    void Photograph(const std::string& name, int command) {
        nextShot_ = name;
        wxCommandEvent click(wxEVT_BUTTON, command);
        click.SetEventObject(FindWindow(command));
        GetEventHandler()->ProcessEvent(click);
    }

    // The request goes to the list, as a real one would. wxDefaultPosition is what wxWidgets
    // reports for a menu opened from the keyboard, so no mouse position is needed.
    void PhotographContextMenu(const std::string& name) {
        nextShot_ = name;
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, kIdAttachmentList, wxDefaultPosition);
        request.SetEventObject(AttachmentList());
        AttachmentList()->GetEventHandler()->ProcessEvent(request);
    }

protected:
    // Hands the finished menu to the camera instead of opening it, which would wait for a choice.
    // The base constructor does not need camera_, but this method does.
    void RunPopup(wxMenu& menu, const wxPoint& position) override {
        camera_.TakeWithMenu(nextShot_, this, menu, position);
    }

private:
    // Held by reference, so the camera has to outlive the composer.
    Camera& camera_;
    std::string nextShot_;
};

struct SampleComposer {
    explicit SampleComposer(Camera& camera)
        : store(camera.Scratch() + "/settings.reg", test::ScratchProtector(camera.Scratch() + "/key")) {
        MessageFields fields;
        fields.sourceFile = "/home/ann/Newsletters/spring-2026/index.html";
        fields.mailSubject = "Spring news from the Corvane garden club";
        fields.mailFrom = "Ann Smith <ann@example.org>";
        fields.mailTo = "bob@example.org, Cy Jones <cy@example.net>; dee@example.com";
        fields.mailCc = "board@example.org";
        store.Save(SettingsStore::kMessageGroup, fields, MailOptions{});
        store.TakeFirstRun();
        composer = new PhotographedComposer(shell, store, camera.Scratch() + "/Documents", camera);
        SortListCtrl* list = composer->AttachmentList();
        const char* rows[][3] = {
            {"programme.pdf", "182.4 KB", "/home/ann/Newsletters/spring-2026/programme.pdf"},
            {"map.png", "96.0 KB", "/home/ann/Newsletters/spring-2026/map.png"},
            {"members.csv", "3.1 KB", "/home/ann/Documents/members.csv"},
        };
        for (const auto& row : rows) {
            const long at = list->InsertItem(list->GetItemCount(), row[0]);
            list->SetItem(at, 1, row[1]);
            list->SetItem(at, 2, row[2]);
        }
        ShowForShot(composer);
    }
    // Deleted at once: it refers to the shell and the store of this sample.
    ~SampleComposer() { delete composer; }

    // The shell and the store are declared as members, so they are destroyed after the destructor
    // body has deleted the composer.
    QuietShell shell;
    SettingsStore store;
    PhotographedComposer* composer = nullptr;
};

}  // namespace

QUILLPOST_SCREENSHOT(composer) {
    SampleComposer sample(camera);
    sample.composer->AttachmentList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    camera.Take("composer", sample.composer);
}

// One composer serves all four pictures, which works because each call returns only after its
// popup has been handled.
QUILLPOST_SCREENSHOT(composer_popups) {
    SampleComposer sample(camera);
    sample.composer->Photograph("composer-more-popup", kIdHelpPopup);
    sample.composer->Photograph("composer-remove-popup", kIdRemoveRecipientsPopup);
    sample.composer->Photograph("composer-save-popup", kIdSaveRecipientsPopup);
    // A row is selected first so that the context menu is built with an attachment selected.
    sample.composer->AttachmentList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    sample.composer->PhotographContextMenu("composer-attachments-popup");
}

}  // namespace quillpost::shots
