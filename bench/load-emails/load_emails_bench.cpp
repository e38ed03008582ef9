// Times Load Emails from File through the real windows: a file of 100,000
// recipients loaded, every entry moved to To, and the To list merged into the
// composer's empty To field. Each step is timed from the call until the
// window has handled every pending event and painted. GTK's own list box
// (wxListBox) runs the same load and move at a few thousand entries, the
// most it does in reasonable time.

#include <wx/listbox.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "app/ui/window_resources.h"
#include "platform/secret_protection.h"
#include "recipients/recipient_file.h"
#include "recipients/ui/load_emails_dialog.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "shell/shell_actions.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;

// Gives the composer a shell that opens nothing, so no other program's start can fall into a timed
// step.
class QuietShell : public ShellActions {
public:
    int OpenWithShell(const std::string&, ShowMode) override { return 33; }
    void SelectInExplorer(const std::string&) override {}
    bool ShowHelp(ShowMode) override { return true; }
    void CloseHelp() override {}
};

// Toolkit events are drained before the ones wxWidgets holds in its own queue. The Update at the
// end paints what those handlers invalidated, so the caller's clock includes it.
void Settle(wxWindow* window) {
    window->Update();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessPendingEvents();
    window->Update();
}

// The first Settle clears work left from before the clock starts; the second makes the step's own
// events and painting part of the figure.
double Milliseconds(wxWindow* window, const std::function<void()>& step) {
    Settle(window);
    const auto start = Clock::now();
    step();
    Settle(window);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string WriteList(const std::string& folder, std::size_t count) {
    const std::string path = folder + "/recipients-" + std::to_string(count) + ".txt";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 2 == 0) out << "Member " << i << ",";
        out << "member." << i << "@example.org\r\n";
    }
    return path;
}

// Runs the button's handler before returning, without mouse or focus. The id must exist in the
// dialog, as the lookup is not checked.
void Click(wxWindow* dialog, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

// Shows the dialog without a modal loop, so that the code below can drive it step by step. The
// dialog is a local and owns its lists, so found is valid only inside this function.
void RunOurs(ComposerDialog& composer, const std::string& path, std::size_t count) {
    LoadEmailsDialog dialog(&composer, {});
    dialog.Show();
    Settle(&dialog);
    RecipientListCtrl* found = dialog.List(LoadEmailsDialog::kIdFound);
    const double load = Milliseconds(&dialog, [&] { dialog.LoadFile(path); });
    const double move = Milliseconds(&dialog, [&] {
        // The last row is included in the range, hence the count minus one.
        found->SelectRows(0, found->GetItemCount() - 1);  // Ctrl+A
        Click(&dialog, LoadEmailsDialog::kIdMoveToTo);
    });
    const long moved = dialog.List(LoadEmailsDialog::kIdToList)->GetItemCount();
    // An earlier call has merged its entries into the same composer. Emptying the field, outside
    // the timed step, gives each run the same start.
    composer.SetRecipientText(kIdTo, {});
    const double merge = Milliseconds(&composer, [&] {
        // The result is read after the OK click, in the order a user's confirmation would follow.
        Click(&dialog, wxID_OK);
        composer.MergeRecipients(dialog.Result());
    });
    const std::size_t field = composer.RecipientText(kIdTo).size();
    std::printf("| LoadEmailsDialog (virtual lists) | %zu | %.1f | %.1f | %.1f |\n", count, load, move, merge);
    // Goes to stderr, so that stdout carries only the rows of the Markdown table.
    std::fprintf(stderr, "  moved %ld entries; To field %zu bytes\n", moved, field);
}

// The peer: GTK's list box filled and emptied row by row, as a list box is.
void RunListBox(const std::string& path, std::size_t count) {
    wxDialog dialog(nullptr, wxID_ANY, "list boxes", wxDefaultPosition, wxSize(700, 500));
    auto* found = new wxListBox(&dialog, wxID_ANY, wxPoint(0, 0), wxSize(340, 480), 0, nullptr, wxLB_EXTENDED);
    auto* to = new wxListBox(&dialog, wxID_ANY, wxPoint(350, 0), wxSize(340, 480), 0, nullptr, wxLB_EXTENDED);
    dialog.Show();
    Settle(&dialog);
    const double load = Milliseconds(&dialog, [&] {
        const auto loaded = LoadRecipientFile(path);
        if (!loaded) return;
        for (const RecipientEntry& entry : loaded->entries) found->Append(wxString::FromUTF8(DisplayText(entry)));
    });
    const double move = Milliseconds(&dialog, [&] {
        for (unsigned row = 0; row < found->GetCount(); ++row) found->SetSelection(static_cast<int>(row));
        wxArrayInt selected;
        found->GetSelections(selected);
        for (const int row : selected) to->Append(found->GetString(static_cast<unsigned>(row)));
        for (auto row = selected.rbegin(); row != selected.rend(); ++row) found->Delete(static_cast<unsigned>(*row));
    });
    std::printf("| wxListBox (GTK list box) | %zu | %.1f | %.1f | - |\n", count, load, move);
}

}  // namespace
}  // namespace quillpost

// Creates no window and only lets start-up succeed; main builds the windows and pumps events
// itself in place of a main loop.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int main(int argc, char** argv) {
    using namespace quillpost;
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_emails_bench SCRATCH-FOLDER [COUNT [PEER-COUNT...]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 100'000;
    wxApp::SetInstance(new BenchApp);
    // The order matters: the toolkit must be running before the application object is initialised,
    // and both come before the templates are loaded. The first failure skips the rest.
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit() || !LoadWindowResources()) {
        std::fprintf(stderr, "cannot start the window system or load the templates\n");
        return 1;
    }
    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(folder + "/key"));
    SettingsStore store(folder + "/settings.reg", std::make_shared<SecretProtector>(std::move(keys)));
    store.TakeFirstRun();
    QuietShell shell;
    {
        auto* composer = new ComposerDialog(shell, store, folder + "/Documents");
        composer->Show();
        std::printf("| window | entries | load (ms) | select all, To -> (ms) | OK and merge into To (ms) |\n");
        std::printf("|---|---|---|---|---|\n");
        RunOurs(*composer, WriteList(folder, count), count);
        std::vector<std::size_t> peers;
        for (int i = 3; i < argc; ++i) peers.push_back(std::stoul(argv[i]));
        // Without peer counts on the command line, the comparison runs at 1,000 and 4,000 entries.
        if (peers.empty()) peers = {1'000, 4'000};
        // Both windows get a list of the same length and content, so their two rows can be
        // compared directly.
        for (const std::size_t peer : peers) {
            RunOurs(*composer, WriteList(folder, peer), peer);
            RunListBox(WriteList(folder, peer), peer);
        }
        composer->Destroy();
        Settle(composer);
    }
    // wxEntry would call this itself, but main starts the library by hand and so has to end it by
    // hand too, with OnExit before the cleanup.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
