#include "shell/ui/desktop_shell.h"

#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/treectrl.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/splitter.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>

#include "platform/program_settings.h"
#include "platform/path.h"
#include "shell/ui/desktop_launch.h"

namespace quillpost {
namespace {

// Expands every item of the contents trees below the window.
void ExpandTrees(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* tree = wxDynamicCast(child, wxTreeCtrl)) {
            tree->ExpandAll();
        } else {
            ExpandTrees(child);
        }
    }
}

// The help's page stays readable down to this width; with less room beside
// the contents pane, that pane starts hidden (its toolbar button shows it).
constexpr int kSmallestPageWidth = 280;
// Nor is the help made narrower than this (or a third of a smaller screen).
constexpr int kSmallestHelpWidth = 240;

template <class Control>
Control* FindBelow(wxWindow& window) {
    for (wxWindow* child : window.GetChildren()) {
        if (auto* found = wxDynamicCast(child, Control)) return found;
        if (Control* inner = FindBelow<Control>(*child)) return inner;
    }
    return nullptr;
}

// Where the widest shown title below the item ends, in the tree's own
// coordinates (its best size leaves out the indentation of deeper titles).
int TitlesRight(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    if (!item.IsOk()) return 0;
    int right = 0;
    if (wxRect title; tree.GetBoundingRect(item, title, true)) right = title.GetRight() + 1;
    if (!tree.IsExpanded(item) && item != tree.GetRootItem()) return right;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
        right = std::max(right, TitlesRight(tree, child));
    }
    return right;
}

// How wide the navigation pane must be for its tabs and the contents' titles
// to show whole, at the display's scale and font.
int ContentsWidth(wxHtmlHelpWindow& pane) {
    int width = 0;
    if (auto* book = FindBelow<wxBookCtrlBase>(pane)) width = TabsWidth(*book);
    if (auto* tree = FindBelow<wxTreeCtrl>(pane)) {
        width = std::max(width,
                         TitlesRight(*tree, tree->GetRootItem()) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, tree));
    }
    return width + pane.FromDIP(12);
}

// Gives the contents pane the room its titles need, or hides it when the page
// would be left too little beside it.
void FitContents(wxHtmlHelpWindow& pane, int width) {
    wxSplitterWindow* splitter = pane.GetSplitterWindow();
    if (!splitter || !splitter->IsSplit()) return;
    const int contents = ContentsWidth(pane);
    if (width - contents < pane.FromDIP(kSmallestPageWidth)) {
        // As its toolbar button does, so that the button brings the pane back,
        // as wide as its contents.
        splitter->SetSashPosition(std::min(contents, width * 3 / 4));
        wxCommandEvent hide(wxEVT_TOOL, wxID_HTML_PANEL);
        pane.ProcessWindowEvent(hide);
    } else {
        splitter->SetSashPosition(std::max(contents, std::min(splitter->GetSashPosition(), width * 2 / 5)));
    }
}

// Puts the help next to the owner, on the side with more room, as wide as that
// room allows. When neither side has room for a help with its contents (a
// small screen), the owner, which has just appeared, first moves to the far
// edge, unless it is there already. The owner's place is asked of the window
// system: the toolkit may not know yet where the window manager put it.
void PlaceBeside(wxHtmlHelpFrame& window, wxWindow& owner) {
    const int display = wxDisplay::GetFromWindow(&owner);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const auto* top = wxDynamicCast(&owner, wxTopLevelWindow);
    wxRect beside = top ? PlacedFrame(*top) : owner.GetScreenRect();
    const int third = area.width / 3;
    wxHtmlHelpWindow* pane = window.GetHelpWindow();
    const int withContents = (pane ? ContentsWidth(*pane) : 0) + window.FromDIP(kSmallestPageWidth);
    const int leftRoom = beside.GetLeft() - area.GetLeft();
    const int rightRoom = area.GetRight() - beside.GetRight();
    // A window manager's few pixels from the edge are not worth a move.
    if (std::max(leftRoom, rightRoom) < withContents && std::min(leftRoom, rightRoom) >= window.FromDIP(24)) {
        const int x = rightRoom >= leftRoom ? area.GetLeft() : area.GetRight() + 1 - beside.width;
        owner.SetPosition(wxPoint(x, beside.y));
        beside.x = x;
    }
    const int right = area.GetRight() - beside.GetRight();
    const int left = beside.GetLeft() - area.GetLeft();
    const int width =
        std::max(std::min(third, kSmallestHelpWidth), std::min(std::max(left, right), window.GetSize().x));
    const int height = std::min(window.GetSize().y, area.height);
    const int x = right >= left ? std::min(beside.GetRight() + 1, area.GetRight() + 1 - width)
                                : std::max(beside.GetLeft() - width, area.GetLeft());
    const int y = std::clamp(beside.GetTop(), area.GetTop(), area.GetBottom() + 1 - height);
    window.SetSize(x, y, width, height);
}

// The frame's notebook leaves its pages at their 20 by 20 pixels of creation
// until it is first shown, and GTK, asked to fit a tree's scroll bars into
// that, complains. Laid out before showing, every page has its room at once.
void GivePagesTheirSize(wxWindow& window) {
    window.Layout();
    for (wxWindow* child : window.GetChildren()) {
        if (auto* book = wxDynamicCast(child, wxBookCtrlBase)) {
            book->GetParent()->Layout();
            const wxSize room = book->GetClientSize();
            for (size_t page = 0; page < book->GetPageCount(); ++page) {
                wxWindow* shown = book->GetPage(page);
                shown->SetSize(room);
                shown->Layout();
            }
        }
        GivePagesTheirSize(*child);
    }
}

wxTopLevelWindow* FindHelpWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (top && !top->IsBeingDeleted() && top->GetTitle() == kHelpWindowTitle) return top;
    }
    return nullptr;
}

}  // namespace

// Where the window system places every window itself (Wayland), a help window
// meant to go beside the owner could land over its controls. It becomes a
// pane on the owner's right instead, widening the owner, until its Hide Help
// button takes it away again.
class DockedHelp : public wxPanel {
public:
    DockedHelp(wxTopLevelWindow& owner, const wxString& book)
        : wxPanel(&owner, wxID_ANY),
          owner_(owner),
          ownerSize_(owner.GetClientSize()),
          controller_(wxHF_EMBEDDED | (wxHF_DEFAULT_STYLE & ~wxHF_BOOKMARKS)) {
        SetName("docked help");
        const int display = wxDisplay::GetFromWindow(&owner);
        const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
        // As wide as the owner where the screen has room, never narrower than the smallest help.
        const int room = area.width - owner.GetSize().x - FromDIP(16);
        const int width =
            std::clamp(room, FromDIP(kSmallestHelpWidth), std::max(FromDIP(2 * kSmallestPageWidth), ownerSize_.x));

        auto* pane = new wxHtmlHelpWindow(this, wxID_ANY, wxDefaultPosition, wxSize(width, ownerSize_.y),
                                          wxTAB_TRAVERSAL | wxNO_BORDER, wxHF_DEFAULT_STYLE & ~wxHF_BOOKMARKS);
        controller_.SetHelpWindow(pane);
        auto* close = new wxButton(this, wxID_CLOSE, "Hi&de Help");
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Undock(); });
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(pane, 1, wxEXPAND);
        column->Add(close, 0, wxALIGN_RIGHT | wxALL, FromDIP(6));
        SetSizer(column);

        owner.SetMinClientSize(wxDefaultSize);
        owner.SetMaxClientSize(wxDefaultSize);
        const wxSize wide(ownerSize_.x + width, ownerSize_.y);
        owner.SetClientSize(wide);
        owner.SetMinClientSize(wide);
        owner.SetMaxClientSize(wide);
        SetSize(ownerSize_.x, 0, width, ownerSize_.y);
        GivePagesTheirSize(*this);
        loaded_ = controller_.AddBook(wxFileName(book), false);
        if (loaded_) {
            controller_.DisplayContents();
            ExpandTrees(pane);
            FitContents(*pane, width);
        }
    }

    ~DockedHelp() override {
        // The pane refers to the controller, which goes with this object's members.
        DestroyChildren();
    }

    bool Loaded() const { return loaded_; }

    // Takes the pane away (posted: called from its own button) and gives the
    // owner back its size.
    void Undock() {
        Hide();
        owner_.SetMinClientSize(wxDefaultSize);
        owner_.SetMaxClientSize(wxDefaultSize);
        owner_.SetClientSize(ownerSize_);
        owner_.SetMinClientSize(ownerSize_);
        owner_.SetMaxClientSize(ownerSize_);
        CallAfter([this] { Destroy(); });
    }

private:
    wxTopLevelWindow& owner_;
    const wxSize ownerSize_;
    wxHtmlHelpController controller_;
    bool loaded_ = false;
};

// The help controller whose window can appear without taking the keyboard focus.
class HelpController : public wxHtmlHelpController {
public:
    using wxHtmlHelpController::wxHtmlHelpController;
    bool takeFocus = true;
    // The window the help goes beside, if any.
    wxWeakRef<wxWindow> besideOf;

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        if (frame) {
            SetTakesFocusWhenShown(*frame, takeFocus);
            GivePagesTheirSize(*frame);
            // Placed before it is first shown: a window manager may place a
            // window anew when its contents change as it is being mapped.
            if (besideOf) {
                ExpandTrees(frame);
                PlaceBeside(*frame, *besideOf);
            }
        }
        return frame;
    }
};

DesktopShell::DesktopShell(std::string helpBook) : helpBook_(std::move(helpBook)) {}

DesktopShell::~DesktopShell() {
    // The help window refers to its controller and layout, so it closes first.
    if (help_) help_->Quit();
}

int DesktopShell::OpenWithShell(const std::string& target, ShowMode mode) {
    wxBusyCursor wait;
    return OpenOnDesktop(target, mode);
}

void DesktopShell::SelectInExplorer(const std::string& path) {
    wxBusyCursor wait;
    ShowInFileManager(path);
}

bool DesktopShell::ShowHelp(ShowMode mode) {
    if (wxTopLevelWindow* open = FindHelpWindow()) {
        if (open->IsIconized()) open->Iconize(false);
        open->Raise();
        open->SetFocus();
        return true;
    }
    if (docked_ && !docked_->IsBeingDeleted()) {
        docked_->SetFocus();
        return true;
    }
    if (helpBook_.empty()) return false;
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const bool beside = mode == ShowMode::Beside && owner && owner->IsShown();
    if (beside && !CanPlaceWindows()) {
        if (auto* top = wxDynamicCast(owner, wxTopLevelWindow)) {
            auto* pane = new DockedHelp(*top, wxString::FromUTF8(helpBook_));
            if (!pane->Loaded()) {
                pane->Destroy();
                return false;
            }
            docked_ = pane;
            return true;
        }
    }
    if (!help_) {
        help_ = std::make_unique<HelpController>(wxHF_DEFAULT_STYLE & ~wxHF_BOOKMARKS);
        help_->SetTitleFormat(kHelpWindowTitle);
        // The window's first size and a navigation pane wide enough for its
        // three tabs; kept in memory only, for as long as the program runs.
        wxStringInputStream nothing(wxEmptyString);
        helpLayout_ = std::make_unique<wxFileConfig>(nothing);
        helpLayout_->Write("/help/hcW", 1000);
        helpLayout_->Write("/help/hcH", 700);
        helpLayout_->Write("/help/hcSashPos", 300);
        help_->UseConfig(helpLayout_.get(), "/help");
        if (!help_->AddBook(wxFileName(wxString::FromUTF8(helpBook_)), false)) {
            help_.reset();
            return false;
        }
    }
    help_->takeFocus = !beside;
    help_->besideOf = beside ? owner : nullptr;
    help_->DisplayContents();
    if (wxFrame* frame = help_->GetFrame()) {
        frame->SetTitle(kHelpWindowTitle);
        ExpandTrees(frame);
        if (mode == ShowMode::Maximized) frame->Maximize();
        if (beside) {
            // After the help window's own layout, which shows the contents as last set.
            if (wxHtmlHelpWindow* pane = help_->GetHelpWindow()) FitContents(*pane, frame->GetSize().x);
            owner->Raise();
        }
    }
    return true;
}

void DesktopShell::CloseHelp() {
    wxWeakRef<wxTopLevelWindow> open(FindHelpWindow());
    if (!open || !wxTheApp) return;
    // Posted: the window closes on its own time; dropped when this shell,
    // which owns the help controller, has gone by then.
    std::weak_ptr<int> shell = alive_;
    wxTheApp->CallAfter([open, shell] {
        if (open && !shell.expired()) open->Close(true);
    });
}

std::string InstalledHelpBook() {
    const auto folder = ResourceFolder();
    if (!folder) return {};
    const std::string book = *folder + "help/quillpost.hhp";
    std::error_code ec;
    return std::filesystem::is_regular_file(book, ec) ? book : std::string{};
}

}  // namespace quillpost
