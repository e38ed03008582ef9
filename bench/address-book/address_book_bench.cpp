// Times the address book's pick window through the real windows: a vCard file
// of 50,000 contacts read and shown (from the command until the window is up
// and painted), a search typed, every contact copied to Bcc, and the Bcc well
// merged into the composer's empty Bcc field. Each step is timed from the
// call until the window has handled every pending event and painted. Beside
// it, the core reader alone and Python's vobject reading the same file.

#include <wx/textctrl.h>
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
#include "recipients/address_book.h"
#include "recipients/ui/address_book_dialog.h"
#include "recipients/ui/contact_list_ctrl.h"
#include "recipients/vcard_reader.h"
#include "shell/shell_actions.h"

namespace quillpost {
namespace {

using Clock = std::chrono::steady_clock;

// Lets the composer be built and driven without starting another program: each call does nothing,
// and those that return a value answer at once.
class QuietShell : public ShellActions {
public:
    int OpenWithShell(const std::string&, ShowMode) override { return kShellStarted; }
    void SelectInExplorer(const std::string&) override {}
    bool ShowHelp(ShowMode) override { return true; }
    void CloseHelp() override {}
};

// Paints, runs the toolkit's queued events until none is left, then the events wxWidgets queued
// itself, and paints again. The second Update is needed because the handlers may have invalidated
// the window; without it their repaint would fall outside the timing.
void Settle(wxWindow* window) {
    window->Update();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessPendingEvents();
    window->Update();
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Settles once before the clock starts, so work left by an earlier step is not charged to this
// one, and once before it is read, so the step's own events and painting are.
double Milliseconds(wxWindow* window, const std::function<void()>& step) {
    Settle(window);
    const auto start = Clock::now();
    step();
    Settle(window);
    return Since(start);
}

// Cards as an address book exports them: name parts, one or two addresses,
// a telephone number, a postal address and a note folded over two lines.
std::string WriteBook(const std::string& folder, std::size_t count) {
    const std::string path = folder + "/contacts-" + std::to_string(count) + ".vcf";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\n"
            << "N:Member" << i << ";Garden;;;\r\n"
            << "FN:Garden Member" << i << "\r\n"
            << "EMAIL;TYPE=INTERNET;TYPE=HOME:member." << i << "@example.org\r\n";
        // Every third card, starting with card 0, gets a second address under a grouped property
        // name. For 50,000 cards that makes 50,000 + 16,667 = 66,667 addresses.
        if (i % 3 == 0) out << "item1.EMAIL;type=INTERNET:work." << i << "@club.example\r\n";
        // The modulo keeps the last part of the number at six digits, 900000 to 999999. In the
        // note the semicolon is escaped as vCard text requires, and the continuation line starts
        // with two spaces: unfolding drops the first, and the second separates "and" from "takes".
        out << "TEL;TYPE=CELL:+44 7700 " << 900000 + i % 100000 << "\r\n"
            << "ADR;TYPE=HOME:;;" << i % 300 << " Station Road;Corvane;;CV1 " << i % 10 << "AB;United Kingdom\r\n"
            << "NOTE:Joined the club in " << 1990 + i % 35 << "\\; prefers the newsletter by e-mail and\r\n"
            << "  takes part in the spring show.\r\n"
            << "END:VCARD\r\n";
    }
    return path;
}

// Hands the button event directly to the button's handler, so the action has run by the time this
// returns. The id must belong to a window inside the dialog, because the lookup's result is used
// at once.
void Click(wxWindow* dialog, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

// The peer's own figure (it times its reading loop), or -1. Debian's Python,
// which has the vobject package.
double RunPeer(const std::string& script, const std::string& path, long* rows) {
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double milliseconds = -1;
    // Both numbers must be read for the time to count. The exit status is checked as well, so a
    // script that prints its figures and then fails still gives -1.
    if (std::fscanf(pipe, "%lf %ld", &milliseconds, rows) != 2) milliseconds = -1;
    return pclose(pipe) == 0 ? milliseconds : -1;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace
}  // namespace quillpost

int main(int argc, char** argv) {
    using namespace quillpost;
    if (argc < 3) {
        std::fprintf(stderr, "usage: address_book_bench FOLDER PEER_SCRIPT [CONTACTS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string peer = argv[2];
    const std::size_t count = argc > 3 ? std::stoul(argv[3]) : 50'000;
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit() || !LoadWindowResources()) {
        std::fprintf(stderr, "cannot start the windows\n");
        return 1;
    }
    const std::string path = WriteBook(folder, count);

    const auto readStart = Clock::now();
    const Result<std::vector<VCardContact>> book = ReadVCardFile(path);
    const double read = Since(readStart);
    const std::size_t rows = book ? AddressBookEntries(*book).size() : 0;

    std::vector<std::unique_ptr<ProtectionKeyStore>> keys;
    keys.push_back(std::make_unique<KeyFileStore>(folder + "/protection.key"));
    SettingsStore store(folder + "/settings.reg", std::make_shared<SecretProtector>(std::move(keys)));
    store.TakeFirstRun();
    QuietShell shell;
    auto* composer = new ComposerDialog(shell, store, folder + "/Documents");
    composer->Show();
    Settle(composer);

    AddressBookDialog* dialog = nullptr;
    const double open = Milliseconds(composer, [&] {
        dialog = new AddressBookDialog(composer, {});
        dialog->LoadBook(path);
        dialog->Show();
        while (!dialog->IsShownOnScreen()) {
            wxTheApp->Dispatch();
        }
        Settle(dialog);
    });
    auto* search = wxDynamicCast(dialog->FindWindow(AddressBookDialog::kIdSearch), wxTextCtrl);
    ContactListCtrl* contacts = dialog->Contacts();
    const double find = Milliseconds(dialog, [&] { search->SetValue("member4999"); });
    const long found = contacts->GetItemCount();
    const double clear = Milliseconds(dialog, [&] { search->SetValue(""); });
    const double copy = Milliseconds(dialog, [&] {
        contacts->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // Ctrl+A
        Click(dialog, AddressBookDialog::kIdBccButton);
    });
    const double merge = Milliseconds(composer, [&] {
        const RecipientLists picked = PickedRecipients(dialog->Wells());
        dialog->Destroy();
        composer->MergeRecipients(picked);
    });
    const std::size_t merged = composer->RecipientText(kIdBcc).size();

    long peerRows = 0;
    const double peerRead = RunPeer(peer, path, &peerRows);

    std::printf("address book of %zu contacts (%zu addresses, %.1f MB)\n", count, rows,
                static_cast<double>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) / 1e6);
    std::printf("  %-44s %8.0f ms\n", "read the vCard file (core alone)", read);
    std::printf("  %-44s %8.0f ms\n", "open: read, list and show the window", open);
    std::printf("  %-44s %8.0f ms  (%ld rows)\n", "search for one contact", find, found);
    std::printf("  %-44s %8.0f ms\n", "clear the search (all rows again)", clear);
    std::printf("  %-44s %8.0f ms\n", "select all, copy to the Bcc well", copy);
    std::printf("  %-44s %8.0f ms  (%zu bytes)\n", "merge into the empty Bcc field", merge, merged);
    if (peerRead >= 0) {
        std::printf("  %-44s %8.0f ms  (%ld addresses)\n", "peer: Python vobject reads the file", peerRead, peerRows);
    } else {
        std::printf("  peer: Python vobject not available (python3-vobject)\n");
    }
    composer->Destroy();
    Settle(composer);
    wxEntryCleanup();
    return 0;
}
