// A session's log lines flood the window: a thread posts them through the
// session receiver the composer uses, as fast as it can, and the window thread
// gets them as the composer does and appends each to the send log. Measured: lines per second until the last line
// is in the control (and the window thread's CPU time until then and a second later, when the
// control has laid most of it out), the longest gap between two ticks of a 5 ms timer on the
// window thread (a stall), and the peak memory of the process.
//
//     send_log_bench [batched|per-line] [lines]
//
// "batched" is SendLogWindow::AppendLog; "per-line" puts every line into the
// same control at once, the peer to compare with.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>

#include "app/ui/window_resources.h"
#include "delivery/ui/send_events.h"
#include "delivery/ui/send_log_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillpost::SendLogWindow;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The lines of a send: each RCPT and its reply, as the session logs them.
std::string LineOf(int i) {
    return i % 2 == 0 ? "RCPT TO: <recipient" + std::to_string(i / 2) + "@example.test>\r\n" : "250 2.1.5 Ok";
}

class Bench : public wxApp {
public:
    bool OnInit() override {
        if (!quillpost::LoadWindowResources()) {
            std::fprintf(stderr, "cannot load the window templates\n");
            return false;
        }
        perLine_ = argc > 1 && wxString(argv[1]) == "per-line";
        if (argc > 2) lines_ = std::atoi(argv[2]);
        frame_ = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxPoint(40, 40), wxSize(700, 500));
        frame_->Show();
        log_ = SendLogWindow::Create(frame_);
        log_->Show();
        control_ = wxDynamicCast(log_->FindWindow(1014), wxTextCtrl);
        reports_ = std::make_unique<quillpost::SessionReports>(
            *frame_, [this](const quillpost::SendNotice& notice) { OnReport(notice); });
        ticker_.Bind(wxEVT_TIMER, &Bench::OnTick, this);
        frame_->Bind(wxEVT_IDLE, &Bench::OnIdle, this);
        CallAfter([this] { Start(); });
        return true;
    }

private:
    void Start() {
        ticker_.Start(5);
        lastTick_ = start_ = Clock::now();
        startCpu_ = ThreadCpuSeconds();
        producer_ = std::thread([receiver = reports_->NewSend(), lines = lines_] {
            for (int i = 0; i < lines; ++i)
                receiver->LogLine(i % 2 == 0 ? quillpost::LogSide::Program : quillpost::LogSide::Server, LineOf(i));
        });
    }

    void OnReport(const quillpost::SendNotice& notice) {
        const std::string_view lines = notice.line;
        if (perLine_) {
            for (std::size_t start = 0; start < lines.size();) {
                const std::size_t end = lines.find('\n', start) + 1;
                perLineQueue_.emplace_back(lines.substr(start, end - start));
                start = end;
            }
        } else {
            log_->AppendShownLines(lines);
        }
        received_ += static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
        if (received_ == lines_) {
            // Polled by a timer: a chain of calls after would keep the loop's idle turns out.
            waitShown_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Shown(); });
            waitShown_.Start(1);
        }
    }

    // The peer puts one line into the control after the other, for at most 8 ms an idle turn as
    // the window takes a session's reports.
    void OnIdle(wxIdleEvent& event) {
        event.Skip();
        const auto deadline = Clock::now() + std::chrono::milliseconds(8);
        while (!perLineQueue_.empty() && Clock::now() < deadline) {
            control_->AppendText(wxString::FromUTF8(perLineQueue_.front()));
            perLineQueue_.pop_front();
        }
        if (!perLineQueue_.empty()) event.RequestMore();
    }

    void Shown() {
        // Either log may still hold lines for the next turns.
        if (control_->GetNumberOfLines() < lines_) return;
        waitShown_.Stop();
        shown_ = Clock::now();
        shownCpu_ = ThreadCpuSeconds();
        // Keep the timer running a little: the control lays the text out in the background.
        wxTimer* settle = new wxTimer;
        settle->Bind(wxEVT_TIMER, [this, settle](wxTimerEvent&) {
            settle->Stop();
            Finish();
            delete settle;
        });
        settle->StartOnce(1000);
    }

    void OnTick(wxTimerEvent&) {
        const auto now = Clock::now();
        longestGap_ = std::max(longestGap_, now - lastTick_);
        lastTick_ = now;
    }

    void Finish() {
        ticker_.Stop();
        producer_.join();
        const double seconds = std::chrono::duration<double>(shown_ - start_).count();
        std::printf(
            "%-8s %d lines: %.2f s (window thread CPU %.2f s, %.2f s with the second after), %.0f lines/s, "
            "longest stall %.0f ms, peak memory %ld MiB, log %zu chars\n",
            perLine_ ? "per-line" : "batched", lines_, seconds, shownCpu_ - startCpu_, ThreadCpuSeconds() - startCpu_,
            lines_ / seconds, std::chrono::duration<double, std::milli>(longestGap_).count(), PeakMemoryKiB() / 1024,
            static_cast<size_t>(control_->GetLastPosition()));
        std::fflush(stdout);
        reports_.reset();
        frame_->Destroy();
        ExitMainLoop();
    }

    bool perLine_ = false;
    std::deque<std::string> perLineQueue_;
    wxTimer waitShown_;
    double startCpu_ = 0;
    double shownCpu_ = 0;
    int lines_ = 200'000;
    int received_ = 0;
    wxFrame* frame_ = nullptr;
    SendLogWindow* log_ = nullptr;
    wxTextCtrl* control_ = nullptr;
    std::unique_ptr<quillpost::SessionReports> reports_;
    wxTimer ticker_;
    std::thread producer_;
    Clock::time_point start_, lastTick_, shown_;
    Clock::duration longestGap_{};
};

}  // namespace

wxIMPLEMENT_APP(Bench);
