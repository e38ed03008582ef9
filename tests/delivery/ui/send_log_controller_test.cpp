#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "delivery/send_outcome.h"
#include "delivery/ui/send_log_controller.h"
#include "delivery/ui/send_events.h"
#include "delivery/ui/send_log_window.h"
#include "platform/program_settings.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost {
namespace {

using test::PumpEvents;

// A session's reports, posted from another thread as a session posts them,
// reach the log window: lines with their marker, progress in the status and
// the bar, the summary to the owner; the button to the owner's cancel.
TEST(SendLogController, ShowsASessionsLinesProgressAndSummaryAndPassesTheButtonOn) {
    auto* owner = new wxFrame(nullptr, wxID_ANY, "Quillpost", wxPoint(60, 60), wxSize(700, 500));
    test::ShowAndSettle(owner);
    std::optional<SendSummary> finished;
    int cancels = 0;
    {
        SendLogController controller(*owner,
                                     {[&](const SendSummary& summary) { finished = summary; }, [&] { ++cancels; }});
        SendLogWindow& log = controller.Open(kSendingEmailStatus);
        std::shared_ptr<WindowSessionReceiver> receiver = controller.NewSession();
        std::thread session([receiver] {
            receiver->LogLine(LogSide::Program, "RCPT TO: <a@x.test>");
            receiver->LogLine(LogSide::Server, "250 2.1.5 Ok");
            receiver->LogLine(LogSide::Note, "Time out.");
            SendProgress progress;
            progress.phase = SendProgress::Phase::Pausing;
            progress.batch = 2;
            progress.batches = 4;
            progress.delivered = 95;
            progress.total = 300;
            progress.waitLeft = std::chrono::seconds(3);
            receiver->Progress(progress);
            receiver->LogLine(LogSide::Server, "221 caf\xE9");
        });
        session.join();
        PumpEvents();
        EXPECT_EQ(log.LogText().utf8_string(),
                  "<<< RCPT TO: <a@x.test>\n>>> 250 2.1.5 Ok\n--- Time out.\n>>> 221 caf\xC3\xA9\n");
        EXPECT_EQ(log.StatusText().utf8_string(), "Sending email... 95 of 300 delivered; next connection in 3 s");
        auto* bar = wxDynamicCast(log.FindWindow(1110), wxGauge);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(static_cast<double>(bar->GetValue()) / bar->GetRange(), 95.0 / 300.0);

        SendSummary summary;
        summary.total = 3;
        summary.delivered = 3;
        receiver->Finished(summary);
        receiver->LogLine(LogSide::Server, "after the summary: dropped");
        PumpEvents();
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->delivered, 3u);
        EXPECT_EQ(log.LogText().utf8_string().find("dropped"), std::string::npos);

        const OutcomeReport report = DescribeOutcome(*finished, ProgramSettings::Installed().Value("support_address"));
        controller.ShowOutcome(report.logTexts, report.status);
        EXPECT_EQ(log.StatusText().utf8_string(), "Sending email...OK");
        EXPECT_EQ(log.FindWindow(1131)->GetLabel(), "Close");
        wxCommandEvent click(wxEVT_BUTTON, 1131);
        click.SetEventObject(log.FindWindow(1131));
        log.FindWindow(1131)->GetEventHandler()->ProcessEvent(click);
        PumpEvents();
        EXPECT_EQ(cancels, 1);
        controller.Close();
        PumpEvents();
        EXPECT_EQ(controller.Window(), nullptr);
    }
    owner->Destroy();
    PumpEvents();
}

// Lines that come one after the other are handed over as one report, ready to
// show; whatever came between them keeps its place.
TEST(SendNoticeQueue, LinesInARowMakeOneReportInTheOrderTheyCame) {
    SendNoticeQueue queue;
    EXPECT_TRUE(queue.AddLogLine(LogSide::Program, "\r\nMAIL FROM: <a@x.test>\r\n"));
    EXPECT_FALSE(queue.AddLogLine(LogSide::Server, "250-first\r\n"));
    SendNotice progress;
    progress.kind = SendNotice::Kind::Progress;
    EXPECT_FALSE(queue.Add(progress));
    EXPECT_FALSE(queue.AddLogLine(LogSide::Note, "Time out."));
    std::vector<SendNotice> taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, SendNotice::Kind::LogLines);
    EXPECT_EQ(taken[0].line, "<<< MAIL FROM: <a@x.test>\n>>> 250-first\n");
    EXPECT_EQ(taken[1].kind, SendNotice::Kind::Progress);
    EXPECT_EQ(taken[2].line, "--- Time out.\n");
    EXPECT_TRUE(queue.AddLogLine(LogSide::Server, "250 Ok")) << "empty again: the window is woken";
}

}  // namespace
}  // namespace quillpost
