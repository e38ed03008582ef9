// The program's own windows, one at a time, for the Windows test run: lists the
// composer's popups as the toolkit's menus hold them, or shows one window and
// tells where it is once drawn, for a screenshot.
//   window_views popups
//   window_views show composer|options|about|more-popup|attachments-popup|remove-popup|to-after-disable
// (remove-popup: opened by a click while its button's tooltip shows; a popup's
// report ends in "tooltip" when a tooltip shows over it. to-after-disable: the To
// field, drawn while the composer was disabled, once the composer is enabled
// again, as after Create Email or Send Email)
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "app/ui/window_resources.h"
#include "tests/support/quiet_shell.h"
#include "tests/support/temp_dir.h"
#include "tests/windows_window/native_menu.h"
#include "widgets/ui/recipient_edit.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::test {

std::string PlainMenuText(const std::string& text, char mark) {
    std::string plain;
    for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] == mark) {
            if (i + 1 < text.size() && text[i + 1] == mark) plain += text[++i];
            continue;
        }
        plain += text[i];
    }
    return plain;
}

namespace {

const ComposerPopup kPopups[] = {ComposerPopup::More, ComposerPopup::Attachments, ComposerPopup::RemoveRecipients,
                                 ComposerPopup::SaveRecipients};

void Report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string RectangleText(const wxRect& rect) {
    return std::to_string(rect.x) + " " + std::to_string(rect.y) + " " + std::to_string(rect.width) + " " +
           std::to_string(rect.height);
}

class ViewsApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 2 || !LoadWindowResources()) return false;
        const std::string what(argv[1].utf8_string());
        store_ = std::make_unique<SettingsStore>(scratch_.File("settings.reg"), ScratchProtector(scratch_.File("key")));
        MessageFields fields;
        fields.sourceFile = "C:\\Users\\ann\\Documents\\Newsletters\\spring-2026\\index.html";
        fields.mailSubject = "Spring news from the Corvane garden club";
        fields.mailFrom = "Ann Smith <ann@example.org>";
        fields.mailTo = "bob@example.org, Cy Jones <cy@example.net>; dee@example.com";
        fields.mailCc = "board@example.org";
        store_->TakeFirstRun();
        composer_ = new ComposerDialog(shell_, *store_, scratch_.File("Documents"));
        composer_->Fields() = fields;
        composer_->CopyFieldsToControls();
        FillAttachments();
        SetTopWindow(composer_);
        if (what == "popups") {
            for (const ComposerPopup popup : kPopups) ListPopup(popup);
            composer_->Destroy();
            return true;
        }
        if (what != "show" || argc < 3) return false;
        view_ = argv[2].utf8_string();
        composer_->Show();
        // Each view once the composer is drawn; the report once the view is.
        CallAfter([this] { OpenView(); });
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ReportView(); });
        timer_.Start(view_ == "remove-popup" ? 2000 : 1500, wxTIMER_ONE_SHOT);
        return true;
    }

    int OnExit() override {
        store_.reset();
        return wxApp::OnExit();
    }

private:
    void FillAttachments() {
        SortListCtrl* list = composer_->AttachmentList();
        const char* rows[][3] = {
            {"programme.pdf", "182.4 KB", "C:\\Users\\ann\\Documents\\Newsletters\\programme.pdf"},
            {"map.png", "96.0 KB", "C:\\Users\\ann\\Documents\\Newsletters\\map.png"},
        };
        for (const auto& row : rows) {
            const long at = list->InsertItem(list->GetItemCount(), row[0]);
            list->SetItem(at, 1, row[1]);
            list->SetItem(at, 2, row[2]);
        }
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    void ListPopup(ComposerPopup popup) {
        std::unique_ptr<wxMenu> menu = composer_->PreparedPopup(popup);
        Report("popup " + std::to_string(static_cast<int>(popup)));
        if (!menu) return;
        for (const NativeMenuItem& item : NativeMenuItems(*menu)) {
            Report(item.separator ? "  -" : "  " + std::to_string(item.id) + "\t" + item.text);
        }
    }

    // What a click or a right click does, so that the real command shows the view.
    void OpenView() {
        if (view_ == "remove-popup") {
            // The pointer rests on the button until its tooltip shows, then it is clicked.
            const wxRect button = composer_->FindWindow(kIdRemoveRecipientsPopup)->GetScreenRect();
            wxUIActionSimulator().MouseMove(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
            clickTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                wxCommandEvent click(wxEVT_BUTTON, kIdRemoveRecipientsPopup);
                click.SetEventObject(composer_->FindWindow(kIdRemoveRecipientsPopup));
                composer_->GetEventHandler()->ProcessEvent(click);
            });
            clickTimer_.Start(1000, wxTIMER_ONE_SHOT);
        } else if (view_ == "options" || view_ == "more-popup") {
            wxCommandEvent click(wxEVT_BUTTON, view_ == "options" ? kIdOptions : kIdHelpPopup);
            click.SetEventObject(composer_->FindWindow(click.GetId()));
            composer_->GetEventHandler()->ProcessEvent(click);
        } else if (view_ == "about") {
            wxCommandEvent choose(wxEVT_MENU, MenuIdOf(kIdAbout));
            composer_->GetEventHandler()->ProcessEvent(choose);
        } else if (view_ == "to-after-disable") {
            wxWindow* to = composer_->RecipientField(kIdTo);
            composer_->Disable();
            to->Refresh();
            to->Update();
            composer_->Enable();
        } else if (view_ == "attachments-popup") {
            SortListCtrl* list = composer_->AttachmentList();
            const wxRect rect = list->GetScreenRect();
            wxContextMenuEvent request(wxEVT_CONTEXT_MENU, kIdAttachmentList,
                                       wxPoint(rect.x + rect.width / 3, rect.y + rect.height / 3));
            request.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(request);
        }
    }

    // Runs inside the view's own event loop (a dialog's or a menu's).
    void ReportView() {
        if (view_.size() > 6 && view_.compare(view_.size() - 6, 6, "-popup") == 0) {
            const std::string rect = ShownPopupRectangle();
            Report(rect.empty() ? "no popup" : "ready " + rect + (TooltipShown() ? " tooltip" : ""));
            return;
        }
        if (view_ == "to-after-disable") {
            Report("ready " + RectangleText(composer_->RecipientField(kIdTo)->GetScreenRect()));
            return;
        }
        wxWindow* shown = composer_;
        for (wxWindow* window : wxTopLevelWindows) {
            if (window != composer_ && window->IsShown()) shown = window;
        }
        Report("ready " + RectangleText(shown->GetScreenRect()));
    }

    TempDir scratch_;
    QuietShell shell_;
    std::unique_ptr<SettingsStore> store_;
    ComposerDialog* composer_ = nullptr;
    std::string view_;
    wxTimer timer_;
    wxTimer clickTimer_;
};

}  // namespace
}  // namespace quillpost::test

wxIMPLEMENT_APP_CONSOLE(quillpost::test::ViewsApp);
