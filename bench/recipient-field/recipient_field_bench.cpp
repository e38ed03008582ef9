// Times a recipient field under a real X server: paste a long address list,
// type at its end, start and middle, move with End and Home. Every step is
// sent through XTEST and timed until the field's paint has run (the GTK
// "draw" signal of the field's widget, connected after the field's own
// handler), so the figure is handled and painted. The clock starts when the
// key press reaches the program, so the simulator's own pauses are not counted.
// "paste from another program" takes the text from a second process through
// the X server, as a paste from a spreadsheet or a mail merge does. The native
// entry (wxTextCtrl) runs the same steps at the largest text it can hold.

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "widgets/ui/recipient_edit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepTimeout = std::chrono::seconds(120);
constexpr int kKeystrokes = 20;
// Just under the composer's limit, so that typed characters still fit.
constexpr std::size_t kLargeText = 10'485'760 - 1000;
constexpr std::size_t kPeerText = 60'000;

int gDraws = 0;
Clock::time_point gKeyArrived;
bool gKeySeen = false;

gboolean CountDraw(GtkWidget*, cairo_t*, gpointer) {
    ++gDraws;
    return FALSE;
}

// Runs as the first key press of a step is emitted, before any handler of
// the program's windows: stamps its arrival.
gboolean StampKey(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    if (!gKeySeen) {
        gKeyArrived = Clock::now();
        gKeySeen = true;
    }
    return TRUE;
}

void PumpFor(std::chrono::milliseconds quiet) {
    const auto until = Clock::now() + quiet;
    while (Clock::now() < until) {
        if (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        else std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    wxTheApp->ProcessPendingEvents();
}

// Milliseconds from the arrival of the step's key press (or from the call, for
// steps without a key) until the next paint of the field has ended; -1 if none came.
double TimeUntilPainted(const std::function<void()>& action) {
    PumpFor(std::chrono::milliseconds(60));
    const int before = gDraws;
    gKeySeen = false;
    const auto start = Clock::now();
    action();
    while (gDraws == before) {
        if (Clock::now() - start > kStepTimeout) return -1;
        if (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        else std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const auto from = gKeySeen ? gKeyArrived : start;
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string AddressList(std::size_t characters) {
    std::string text;
    text.reserve(characters + 64);
    for (int i = 0; text.size() < characters; ++i) text += "recipient" + std::to_string(i) + "@example.org, ";
    text.resize(characters);
    return text;
}

// Another program owning the clipboard with `characters` of addresses, so that
// a paste crosses the X server as a paste from a mail merge or a spreadsheet does.
class ClipboardOwner {
public:
    explicit ClipboardOwner(std::size_t characters) {
        const std::string count = std::to_string(characters);
        gchar* argv[] = {const_cast<gchar*>("/proc/self/exe"), const_cast<gchar*>("--own-clipboard"),
                         const_cast<gchar*>(count.c_str()), nullptr};
        gint out = -1;
        if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, nullptr, &out,
                                      nullptr, nullptr))
            return;
        char ready = 0;
        ready_ = read(out, &ready, 1) == 1;
        close(out);
    }
    ~ClipboardOwner() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
    bool Ready() const { return ready_; }

private:
    GPid pid_ = 0;
    bool ready_ = false;
};

int OwnClipboard(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const std::string text = AddressList(std::stoul(argv[2]));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<gint>(text.size()));
    if (write(STDOUT_FILENO, "r", 1) != 1) return 1;
    gtk_main();
    return 0;
}

struct Figures {
    std::vector<std::pair<std::string, std::string>> rows;
    void Add(const std::string& step, const std::string& value) { rows.emplace_back(step, value); }
};

std::string Format(double ms) {
    if (ms < 0) return "no paint";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", ms);
    return buffer;
}

std::string Summary(const std::vector<double>& times) {
    if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) return "no paint";
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return Format(sorted[sorted.size() / 2]) + " / " + Format(sorted.back());
}

// The operations a run needs, for either field.
struct Field {
    wxWindow* window;
    std::function<void(const wxString&)> setValue;
    std::function<long()> length;
    std::function<void(long)> setCaret;
};

Figures RunSteps(Field field, std::size_t characters) {
    Figures figures;
    wxUIActionSimulator sim;
    GtkWidget* widget = static_cast<GtkWidget*>(field.window->GetHandle());
    const gulong handler = g_signal_connect_after(widget, "draw", G_CALLBACK(CountDraw), nullptr);
    field.window->SetFocus();
    PumpFor(std::chrono::milliseconds(200));

    const std::string text = AddressList(characters);
    const wxString wide = wxString::FromUTF8(text.data(), text.size());
    {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject(wide));
    }
    field.setValue(wxString());
    PumpFor(std::chrono::milliseconds(200));

    figures.Add("paste (Ctrl+V)", Format(TimeUntilPainted([&] { sim.Char('v', wxMOD_CONTROL); })));
    const long held = field.length();
    figures.Add("characters held", std::to_string(held));
    if (held < static_cast<long>(characters)) {
        g_signal_handler_disconnect(widget, handler);
        return figures;
    }
    const auto keys = [&](int key, int modifiers = wxMOD_NONE) {
        std::vector<double> times;
        for (int i = 0; i < kKeystrokes; ++i) times.push_back(TimeUntilPainted([&] { sim.Char(key, modifiers); }));
        return Summary(times);
    };
    figures.Add("type at the end", keys('x'));
    figures.Add("Home", Format(TimeUntilPainted([&] { sim.Char(WXK_HOME); })));
    figures.Add("type at the start", keys('y'));
    figures.Add("End", Format(TimeUntilPainted([&] { sim.Char(WXK_END); })));
    field.setCaret(field.length() / 2);
    PumpFor(std::chrono::milliseconds(100));
    figures.Add("type in the middle", keys('z'));
    figures.Add("Backspace in the middle", keys(WXK_BACK));
    figures.Add("End again", Format(TimeUntilPainted([&] { sim.Char(WXK_END); })));
    figures.Add("Home again", Format(TimeUntilPainted([&] { sim.Char(WXK_HOME); })));
    figures.Add("SetValue (program)", Format(TimeUntilPainted([&] { field.setValue(wide); })));
    field.setValue(wxString());
    {
        ClipboardOwner owner(characters);
        PumpFor(std::chrono::milliseconds(200));
        figures.Add("paste from another program",
                    owner.Ready() ? Format(TimeUntilPainted([&] { sim.Char('v', wxMOD_CONTROL); })) : "no owner");
        figures.Add("characters pasted", std::to_string(field.length()));
    }
    g_signal_handler_disconnect(widget, handler);
    return figures;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        // Both fields keep their caret still, so that only the steps paint.
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
        frame_ = new wxFrame(nullptr, wxID_ANY, "recipient-field", wxPoint(0, 0), wxSize(900, 200));
        auto* panel = new wxPanel(frame_);
        const wxSize size = panel->ConvertDialogToPixels(wxSize(324, 14));
        ours_ = new quillpost::RecipientEdit(panel, 1005, "", wxPoint(10, 10), size);
        ours_->SetMaxLength(10'485'760);
        peer_ = new wxTextCtrl(panel, 1006, "", wxPoint(10, 80), size);
        g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, StampKey, nullptr, nullptr);
        frame_->Show();
        CallAfter([this] { Run(); });
        return true;
    }

private:
    void Run() {
        PumpFor(std::chrono::milliseconds(300));
        const Field ours{ours_, [this](const wxString& v) { ours_->SetValue(v); },
                         [this] { return ours_->GetLastPosition(); },
                         [this](long pos) { ours_->SetInsertionPoint(pos); }};
        const Field peer{peer_, [this](const wxString& v) { peer_->SetValue(v); },
                         [this] { return peer_->GetLastPosition(); },
                         [this](long pos) { peer_->SetInsertionPoint(pos); }};

        std::printf("recipient-field: milliseconds until handled and painted (keys: median / max of %d)\n",
                    kKeystrokes);
        std::printf("field size %dx%d px, %s\n\n", ours_->GetSize().x, ours_->GetSize().y,
                    wxString(wxVERSION_STRING).utf8_string().c_str());
        std::fflush(stdout);
        const std::vector<std::pair<std::string, Figures>> columns = {
            {"RecipientEdit 60,000", RunSteps(ours, kPeerText)},
            {"wxTextCtrl 60,000", RunSteps(peer, kPeerText)},
            {"RecipientEdit 10 MB", RunSteps(ours, kLargeText)},
            {"wxTextCtrl 10 MB", RunSteps(peer, kLargeText)},
        };
        std::printf("%-30s", "step");
        for (const auto& column : columns) std::printf("%-24s", column.first.c_str());
        std::printf("\n");
        for (std::size_t row = 0; row < columns.front().second.rows.size(); ++row) {
            std::printf("%-30s", columns.front().second.rows[row].first.c_str());
            for (const auto& column : columns)
                std::printf("%-24s", row < column.second.rows.size() ? column.second.rows[row].second.c_str() : "-");
            std::printf("\n");
        }
        std::fflush(stdout);
        frame_->Destroy();
    }

    wxFrame* frame_ = nullptr;
    quillpost::RecipientEdit* ours_ = nullptr;
    wxTextCtrl* peer_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--own-clipboard") return OwnClipboard(argc, argv);
    return wxEntry(argc, argv);
}
