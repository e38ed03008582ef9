#include <wx/clipbrd.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "app/ui/send_email.h"
#include "delivery/send_outcome.h"
#include "delivery/envelope.h"
#include "delivery/ui/send_log_window.h"
#include "tests/support/base64_text.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/run_program.h"
#include "tests/support/scripted_smtp_server.h"

namespace quillpost::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The lines after the exchange: the summary, from the last empty line on.
Strings SummaryOf(const std::string& log) {
    const std::size_t gap = log.rfind("\n\n");
    Strings lines;
    if (gap == std::string::npos) return lines;
    std::istringstream in(log.substr(gap + 2));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A server whose transactions each take a while, so that their status stays
// long enough to be seen.
ScriptedSmtpServer::Script SlowMailScript() {
    ScriptedSmtpServer::Script script;
    script.onCommand = [](const ScriptedCommand& command) -> std::optional<ScriptedReply> {
        if (command.verb == "MAIL") return ScriptedReply{"250 2.1.0 Ok\r\n", ScriptedReply::Then::Continue, 300ms};
        return std::nullopt;
    };
    return script;
}

// A server that refuses one address for good and takes the rest.
ScriptedSmtpServer::Script RefusingScript() {
    ScriptedSmtpServer::Script script;
    script.onCommand = [](const ScriptedCommand& command) -> std::optional<ScriptedReply> {
        if (command.verb == "RCPT" && command.line.find("bad@nolocal.test") != std::string::npos)
            return ScriptedReply::Line("553 5.1.3 Bad recipient address syntax");
        return std::nullopt;
    };
    return script;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    Strings lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Every RCPT address a connection named, in order.
Strings RecipientsOf(const ScriptedConnection& connection) {
    Strings addresses;
    for (const std::string& line : connection.lines) {
        if (line.rfind("RCPT TO:", 0) != 0) continue;
        const auto open = line.find('<'), close = line.find('>');
        addresses.push_back(line.substr(open + 1, close - open - 1));
    }
    return addresses;
}

// The real composer sending through a scripted server on loopback; message
// files go to a temporary folder of the test's own.
class SendEmailTest : public CreateEmailTest {
protected:
    SendEmailTest() {
        const char* tmp = std::getenv("TMPDIR");
        if (tmp) savedTmp_ = tmp;
        fs::create_directories(folder_.Path() / "tmp");
        setenv("TMPDIR", folder_.File("tmp").c_str(), 1);
        source_ = folder_.Write("page.htm", "<html><body><p>Hello</p></body></html>\r\n");
    }
    ~SendEmailTest() override {
        if (savedTmp_) {
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    // The composer, its fields filled and its own server pointing at port.
    void OpenFor(int port, const std::string& to, const std::string& cc = "", const std::string& bcc = "") {
        Open();
        MailOptions& options = composer_->Options();
        options.smtpServerOptions = SmtpPreset::Own;
        SmtpAccount& own = options.Account(SmtpPreset::Own);
        own = SmtpAccount{};
        own.smtpServer = "127.0.0.1";
        own.smtpPort = port;
        SetText(kIdSourceFile, source_);
        SetText(kIdSubject, "Hello");
        SetText(kIdFrom, "Sender <sender@example.test>");
        SetText(kIdTo, to);
        SetText(kIdCc, cc);
        SetText(kIdBcc, bcc);
    }

    SendLogWindow* Log() { return composer_->SendEmail().LogWindow(); }
    std::string SentFile() const { return folder_.File("Documents/Quillpost/SentEmails.txt"); }

    Strings MessageFiles() const {
        Strings names;
        for (const auto& entry : fs::directory_iterator(folder_.Path() / "tmp")) names.push_back(entry.path().string());
        return names;
    }

    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            PumpEvents();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    bool WaitForStatus(const char* status) {
        return WaitUntil([&] { return Log() && Log()->StatusText() == status; });
    }

    // Until the send is over: the log window's button reads "Close".
    bool WaitForEnd(std::chrono::milliseconds timeout = 20s) {
        return WaitUntil([&] { return Log() && Log()->FindWindow(1131)->GetLabel() == "Close"; }, timeout);
    }

    // The status line until the send ends: each text it showed, one a line.
    std::string StatusesUntilTheEnd() {
        std::set<std::string> seen;
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (!Log()) return false;
                seen.insert(Log()->StatusText().utf8_string());
                return Log()->FindWindow(1131)->GetLabel() == "Close";
            },
            30s));
        std::string all;
        for (const std::string& status : seen) all += status + "\n";
        return all;
    }

    // One whole send that ends with OK, closed with its button.
    void SendAndClose() {
        Click(kIdSendEmail);
        ASSERT_TRUE(WaitForStatus("Sending email...OK"));
        ClickButton(Log(), 1131);
        PumpEvents();
    }

    std::optional<std::string> savedTmp_;
    std::string source_;
};

TEST_F(SendEmailTest, WholeSendLogsTheExchangeAndKeepsTheComposerDisabledUntilClose) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test", "Two <two@example.test>", "ONE@example.test");

    Click(kIdSendEmail);
    ASSERT_NE(Log(), nullptr);
    EXPECT_FALSE(composer_->IsEnabled());
    // The writer drove the log window's bar to its end.
    auto* bar = wxDynamicCast(Log()->FindWindow(1110), wxGauge);
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->GetValue(), 0);
    EXPECT_EQ(bar->GetValue(), bar->GetRange());
    ASSERT_TRUE(WaitForStatus("Sending email...OK"));

    const std::string port = std::to_string(server.Port());
    // EHLO names the host in full, else the address of our end.
    const std::string log = Log()->LogText().utf8_string();
    const std::size_t helloAt = log.find("<<< EHLO ");
    ASSERT_NE(helloAt, std::string::npos) << log;
    const std::string hello = log.substr(helloAt, log.find('\n', helloAt) - helloAt);
    EXPECT_TRUE(hello == "<<< EHLO [127.0.0.1]" || hello.find('.') != std::string::npos) << hello;
    const wxString expected = wxString::FromUTF8(
        "<<< Initiating...\n"
        "<<< Connecting to 127.0.0.1:" +
        port +
        "...\n"
        "<<< OK\n"
        ">>> 220 scripted ESMTP\n" +
        hello +
        "\n"
        ">>> 250-scripted\n"
        ">>> 250 AUTH LOGIN\n"
        "<<< MAIL FROM: <sender@example.test>\n"
        ">>> 250 2.1.0 Ok\n"
        "<<< RCPT TO: <one@example.test>\n"
        ">>> 250 2.1.5 Ok\n"
        "<<< RCPT TO: <two@example.test>\n"
        ">>> 250 2.1.5 Ok\n"
        "<<< DATA\n"
        ">>> 354 End data with <CR><LF>.<CR><LF>\n"
        "<<< Sending message body...\n"
        "<<< Done\n"
        "<<< .\n"
        ">>> 250 2.0.0 Ok: queued\n"
        "<<< QUIT\n"
        ">>> 221 2.0.0 Bye\n"
        "\n"
        "Delivered to 2 of 2 recipients in 1 message.\n"
        "Sent email successfully.\n");
    EXPECT_EQ(Log()->LogText().utf8_string(), expected.utf8_string());
    EXPECT_EQ(Log()->FindWindow(1131)->GetLabel(), "Close");
    EXPECT_FALSE(composer_->IsEnabled()) << "the composer waits for Close";
    EXPECT_TRUE(WaitUntil([&] { return MessageFiles().empty(); })) << "the message file is deleted";
    EXPECT_EQ(FileLines(SentFile()), (Strings{"one@example.test", "two@example.test"}));
    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_NE(connections[0].messages[0].find("Subject: Hello\r\n"), std::string::npos);
    EXPECT_EQ(connections[0].messages[0].find("ONE@example.test"), std::string::npos) << "Bcc stays out";

    // The clipboard gets the whole log, also after the send.
    ClickButton(Log(), 1130);
    {
        wxClipboardLocker lock;
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        EXPECT_EQ(data.GetText().utf8_string(), expected.utf8_string());
    }

    ClickButton(Log(), 1131);
    PumpEvents();
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_EQ(Log(), nullptr);
}

// The Options switch gives the sent message its plain-text version, as it does Create Email's.
TEST_F(SendEmailTest, TextAlternativeSwitchReachesTheSentMessage) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test");
    composer_->Options().textAlternative = 1;
    SendAndClose();
    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_NE(connections[0].messages[0].find("Content-Type: multipart/alternative;"), std::string::npos);
}

// The Options switch leaves the page's scripts out; a picture that names no file is told in the log.
TEST_F(SendEmailTest, ScriptsLeftOutAndMissingPicturesTold) {
    ScriptedSmtpServer server({});
    source_ = folder_.Write("site/page.html", "<p>Hi</p><script src=\"app.js\"></script><img src=\"gone.png\">");
    folder_.Write("site/app.js", "alert(1)");
    OpenFor(server.Port(), "one@example.test");
    composer_->Options().leaveOutScripts = 1;
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForStatus("Sending email...OK"));
    EXPECT_TRUE(
        Log()->LogText().Contains("Warning: 1 local reference names no file and stays as written, so readers "
                                  "show nothing there: gone.png. Help >> Check lists every reference.\n"))
        << Log()->LogText();
    ClickButton(Log(), 1131);
    PumpEvents();
    const auto connections = server.Connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_EQ(connections[0].messages.size(), 1u);
    EXPECT_EQ(connections[0].messages[0].find("app.js"), std::string::npos);
}

TEST_F(SendEmailTest, EachFieldCheckShowsItsBoxAndMovesTheFocus) {
    ScriptedSmtpServer server({});
    const struct {
        const char* name;
        int emptied;
        const char* from;
        const char* text;
        int focus;
    } cases[] = {
        {"no source", kIdSourceFile, nullptr, "Please choose a HTML file.", kIdSourceFile},
        {"no From", kIdFrom, nullptr, "Please enter mail \"From\".", kIdFrom},
        {"no To", kIdTo, nullptr, "Please enter mail \"To\".", kIdTo},
        {"From without an address", 0, " <> ; , ", "Please enter mail \"From\".", kIdFrom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFor(server.Port(), "one@example.test");
        if (c.emptied) SetText(c.emptied, "");
        if (c.from) SetText(kIdFrom, c.from);
        composer_->FindWindow(kIdSubject)->SetFocus();
        std::string message;
        long style = 0;
        try {
            wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxOK, &message, &style));
        } catch (const TestDialogFailure& failure) {
            ADD_FAILURE() << c.name << ": " << failure.what();
        }
        EXPECT_EQ(message, c.text) << c.name;
        EXPECT_TRUE(style & wxICON_WARNING) << c.name;
        EXPECT_EQ(wxWindow::FindFocus(), composer_->FindWindow(c.focus)) << c.name;
        EXPECT_EQ(Log(), nullptr) << c.name;
        EXPECT_TRUE(composer_->IsEnabled()) << c.name;
        composer_->Destroy();
        composer_ = nullptr;
        PumpEvents();
    }
    EXPECT_TRUE(server.Connections().empty());
}

TEST_F(SendEmailTest, TheSameMessageAgainSkipsTheAddressesAlreadySent) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test, two@example.test");
    SendAndClose();

    SetText(kIdTo, "one@example.test, two@example.test, three@example.test");
    SendAndClose();
    ASSERT_EQ(server.Connections().size(), 2u);
    EXPECT_EQ(RecipientsOf(server.Connections()[1]), Strings{"three@example.test"});
    EXPECT_EQ(FileLines(SentFile()), (Strings{"one@example.test", "two@example.test", "three@example.test"}));

    // Nobody is left: the box, and no connection, no log window.
    SetText(kIdCc, "TWO@example.test");
    std::string message;
    long style = 0;
    wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxOK, &message, &style));
    EXPECT_EQ(message, std::string(kNobodyLeftText));
    EXPECT_TRUE(style & wxICON_INFORMATION);
    EXPECT_EQ(Log(), nullptr);
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_EQ(server.Connections().size(), 2u);
}

TEST_F(SendEmailTest, TheSuppressionListLeavesItsAddressesOutAndIsCounted) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test, gone@example.test", "", "two@example.test");
    composer_->Options().suppressionList = folder_.Write("suppressed.txt", "GONE@example.test\r\n");
    SendAndClose();
    ASSERT_EQ(server.Connections().size(), 1u);
    EXPECT_EQ(RecipientsOf(server.Connections()[0]), (Strings{"one@example.test", "two@example.test"}));
    EXPECT_EQ(composer_->ResultStatus(), "Email sent: delivered to 2 of 2 recipients, 1 suppressed.");
}

AddressList Flatten(const std::vector<ScriptedConnection>& connections) {
    AddressList delivered;
    for (const ScriptedConnection& connection : connections)
        for (const auto& transaction : connection.deliveredTo)
            delivered.insert(delivered.end(), transaction.begin(), transaction.end());
    return delivered;
}

std::string HeaderOf(const std::string& message, const std::string& name) {
    const std::size_t at = message.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 4 + name.size();
    return message.substr(start, message.find("\r\n", start) - start);
}

// The base64 body of the message's first part of the type, decoded.
std::string DecodedPart(const std::string& message, const std::string& type) {
    std::size_t at = message.find("Content-Type: " + type);
    if (at == std::string::npos) return {};
    at = message.find("\r\n\r\n", at);
    if (at == std::string::npos) return {};
    return DecodeBase64(std::string_view(message).substr(at + 4, message.find("\r\n--", at) - at - 4));
}

// A merge list set: the rows' own messages, with the page's picture, through
// the same operation as send --merge.
class MergeSendTest : public SendEmailTest {
protected:
    void OpenMerge(int port, const std::string& rows) {
        // What the window says is not used stays out of every message and envelope.
        OpenFor(port, "stranger@example.test", "cc@example.test", "bcc@example.test");
        folder_.Write("logo.png", "\x89PNG fake picture");
        SetText(kIdSourceFile, folder_.Write("merge.htm",
                                             "<html><body><img src=\"logo.png\"><p>Dear {{name}},</p>"
                                             "</body></html>\r\n"));
        SetText(kIdSubject, "Hello {{name}}");
        composer_->Options().mergeList = folder_.Write("list.csv", rows);
    }

    static constexpr const char* kRows =
        "email,name\r\nann@example.test,Ann <A&B>\r\nnot an address,Nobody\r\nbob@example.test,Bob\r\n"
        "gone@example.test,Gone\r\ncy@example.test,Cy\r\n";
};

TEST_F(MergeSendTest, EachRowGetsItsOwnMessageAndTheSummaryCountsEveryRow) {
    ScriptedSmtpServer server(SlowMailScript());
    OpenMerge(server.Port(), kRows);
    composer_->Options().sendPause = 1;
    composer_->Options().suppressionList = folder_.Write("suppressed.txt", "GONE@example.test\r\n");
    composer_->Options().unsubscribeUrl = "https://example.test/u?e={{email}}";
    Click(kIdSendEmail);
    const std::string statuses = StatusesUntilTheEnd();
    ASSERT_NE(Log(), nullptr);
    EXPECT_NE(statuses.find("message to recipient 2 of 3; 1 of 3 recipients done\n"), std::string::npos) << statuses;
    EXPECT_NE(statuses.find("; next message in 1 s\n"), std::string::npos) << "the options' pause\n" << statuses;

    const std::vector<ScriptedTransaction> transactions = server.Transactions();
    EXPECT_EQ(transactions.size(), 3u);
    for (const ScriptedTransaction& transaction : transactions) EXPECT_EQ(transaction.rcpts, 1);
    EXPECT_EQ(Flatten(server.Connections()), (AddressList{"ann@example.test", "bob@example.test", "cy@example.test"}));
    Strings messages;
    for (const ScriptedConnection& connection : server.Connections())
        messages.insert(messages.end(), connection.messages.begin(), connection.messages.end());
    ASSERT_EQ(messages.size(), 3u);
    const struct {
        const char* to;
        const char* greeting;
        const char* unsubscribe;
    } rows[] = {{"\"Ann <A&B>\" <ann@example.test>", "Dear Ann &lt;A&amp;B&gt;,", "e=ann%40example.test>"},
                {"Bob <bob@example.test>", "Dear Bob,", "e=bob%40example.test>"},
                {"Cy <cy@example.test>", "Dear Cy,", "e=cy%40example.test>"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].to);
        EXPECT_EQ(HeaderOf(messages[i], "To"), rows[i].to);
        EXPECT_NE(HeaderOf(messages[i], "List-Unsubscribe").find(rows[i].unsubscribe), std::string::npos)
            << HeaderOf(messages[i], "List-Unsubscribe");
        EXPECT_EQ(HeaderOf(messages[i], "List-Unsubscribe-Post"), "List-Unsubscribe=One-Click");
        EXPECT_EQ(HeaderOf(messages[i], "Cc"), "");
        const std::string html = DecodedPart(messages[i], "text/html");
        EXPECT_NE(html.find(rows[i].greeting), std::string::npos) << html;
        EXPECT_NE(html.find("src=\"cid:"), std::string::npos) << html;
        EXPECT_NE(messages[i].find("Content-Type: image/png"), std::string::npos);
        for (const char* unused : {"stranger@", "cc@", "bcc@"}) EXPECT_EQ(messages[i].find(unused), std::string::npos);
    }
    EXPECT_EQ(HeaderOf(messages[1], "Subject"), "Hello Bob");

    const std::string log = Log()->LogText().utf8_string();
    EXPECT_NE(log.find("list.csv, line 3: "), std::string::npos) << log;
    EXPECT_EQ(SummaryOf(log), (Strings{"Delivered to 3 of 3 recipients in 3 messages.",
                                       "Not sent, on the suppression list: 1", "Sent email successfully."}))
        << log;
    EXPECT_EQ(Log()->StatusText(), "Sending email...OK");
    auto* bar = wxDynamicCast(Log()->FindWindow(1110), wxGauge);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), bar->GetRange());
    EXPECT_EQ(composer_->ResultStatus(), "Email sent: delivered to 3 of 3 recipients, 1 suppressed.");
    EXPECT_EQ(FileLines(SentFile()), (Strings{"ann@example.test", "bob@example.test", "cy@example.test"}));
    EXPECT_FALSE(composer_->IsEnabled()) << "until Close";
    ClickButton(Log(), 1131);
    PumpEvents();
    EXPECT_TRUE(composer_->IsEnabled());
}

TEST_F(MergeSendTest, AStoppedMergeSendResumesWithTheRowsNotYetSent) {
    ScriptedSmtpServer::Script script;
    // The third message's MAIL FROM is answered late: the send is stopped while it waits.
    script.onCommand = [](const ScriptedCommand& command) -> std::optional<ScriptedReply> {
        if (command.verb == "MAIL" && command.transaction == 2)
            return ScriptedReply{"250 2.1.0 Ok\r\n", ScriptedReply::Then::Continue, 1500ms};
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    OpenMerge(server.Port(), kRows);
    composer_->Options().sendPause = 0;
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitUntil([&] { return server.Transactions().size() == 3; }));
    ClickButton(Log(), 1131);
    PumpEvents();
    EXPECT_EQ(Log(), nullptr);
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_EQ(FileLines(SentFile()), (Strings{"ann@example.test", "bob@example.test"}));

    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForEnd());
    const std::string log = Log()->LogText().utf8_string();
    EXPECT_EQ(SummaryOf(log), (Strings{"Delivered to 2 of 2 recipients in 2 messages.", "Skipped as already sent: 2",
                                       "Sent email successfully."}))
        << log;
    ClickButton(Log(), 1131);
    PumpEvents();
    EXPECT_EQ(Flatten(server.Connections()),
              (AddressList{"ann@example.test", "bob@example.test", "gone@example.test", "cy@example.test"}))
        << "each row once";

    // Everyone has it: the box, and no connection.
    const std::size_t connections = server.Connections().size();
    std::string message;
    wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message, std::string(kNobodyLeftText));
    EXPECT_EQ(Log(), nullptr);
    EXPECT_EQ(server.Connections().size(), connections);
}

TEST_F(MergeSendTest, WhatKeepsAMergeFromStartingIsSaidBeforeAnythingIsSent) {
    ScriptedSmtpServer server({});
    OpenMerge(server.Port(), "");
    const std::string list = composer_->Options().mergeList;
    const struct {
        std::string rows;
        std::string subject;
        std::string begins;
    } cases[] = {
        {"email,name\r\nann@example.test,Ann\r\n", "Hello {{company}}", "The message uses the field {{company}}"},
        {"name\r\nAnn\r\n", "Hello", "Failed to load file \"" + list + "\".\n\nThe header row has no address column"},
        {"email,name\r\nnot an address,Nobody\r\n", "Hello",
         "No row of the mail merge list list.csv is left to send to."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        folder_.Write("list.csv", c.rows);
        SetText(kIdSubject, c.subject);
        std::string message;
        wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxOK, &message));
        EXPECT_EQ(message.rfind(c.begins, 0), 0u) << message;
        EXPECT_EQ(Log(), nullptr);
        EXPECT_TRUE(composer_->IsEnabled());
    }
    EXPECT_TRUE(server.Connections().empty());
}

TEST_F(SendEmailTest, AChangedMessageStartsANewListOfSentAddresses) {
    ScriptedSmtpServer server({});
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"subject in other letter case", [this] { SetText(kIdSubject, "HELLO"); }},
        {"From", [this] { SetText(kIdFrom, "sender@example.test"); }},
        {"source saved again", [this] { fs::last_write_time(source_, fs::last_write_time(source_) + 2s); }},
    };
    OpenFor(server.Port(), "one@example.test, two@example.test");
    SendAndClose();
    std::size_t connections = 1;
    for (const auto& c : changes) {
        // The file holds an address of the message before, which must not be skipped now.
        std::ofstream(SentFile(), std::ios::app) << "three@example.test\r\n";
        SetText(kIdTo, "one@example.test, two@example.test, three@example.test");
        c.change();
        SendAndClose();
        ASSERT_EQ(server.Connections().size(), ++connections) << c.name;
        EXPECT_EQ(RecipientsOf(server.Connections().back()),
                  (Strings{"one@example.test", "two@example.test", "three@example.test"}))
            << c.name;
        EXPECT_EQ(FileLines(SentFile()), (Strings{"one@example.test", "two@example.test", "three@example.test"}))
            << c.name;
    }
}

TEST_F(SendEmailTest, CancelWhileConnectingClosesAtOnceAndTheNextSendIsUndisturbed) {
    ScriptedSmtpServer::Script script;
    // The first connection never answers EHLO; the next ones are ordinary.
    script.onCommand = [](const ScriptedCommand& command) -> std::optional<ScriptedReply> {
        if (command.connection == 0 && command.verb == "EHLO") return ScriptedReply::Silent();
        return std::nullopt;
    };
    ScriptedSmtpServer server(script);
    OpenFor(server.Port(), "one@example.test");
    Click(kIdSendEmail);
    ASSERT_TRUE(server.WaitFor([](const auto& c) { return !c.empty() && !c[0].lines.empty(); }, 10s));
    ASSERT_TRUE(WaitUntil([&] {
        const wxString text = Log()->LogText();
        return text.EndsWith("\n") && text.BeforeLast('\n').AfterLast('\n').StartsWith("<<< EHLO ");
    })) << Log()->LogText();

    ClickButton(Log(), 1131);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(composer_->IsEnabled()) << "at once";
    EXPECT_EQ(Log(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return MessageFiles().empty(); }));
    EXPECT_FALSE(fs::exists(SentFile()));

    // Right after: a new send, whose log holds nothing of the old one.
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForStatus("Sending email...OK"));
    const wxString log = Log()->LogText();
    EXPECT_TRUE(log.StartsWith("<<< Initiating...\n"));
    EXPECT_EQ(log.Freq('\n'), 22u) << log;  // one session, its two-line EHLO reply and the summary's line
    EXPECT_EQ(FileLines(SentFile()), Strings{"one@example.test"});
    EXPECT_TRUE(server.Connections()[0].ended);
}

TEST_F(SendEmailTest, CancelWhileSendingTheBodyDeliversNothing) {
    ScriptedSmtpServer::Script script;
    script.stallBodyOnTransaction = 0;
    ScriptedSmtpServer server(script);
    OpenFor(server.Port(), "one@example.test");
    // Large enough that the body fills the socket buffers while the server stalls.
    const std::string big = folder_.Write("big.txt", std::string(12 * 1024 * 1024, 'x'));
    composer_->OnDropFiles({big}, true);
    ASSERT_EQ(List().GetItemCount(), 1);

    Click(kIdSendEmail);
    ASSERT_TRUE(WaitUntil([&] { return Log() && Log()->LogText().EndsWith("<<< Sending message body...\n"); }));
    std::this_thread::sleep_for(100ms);
    ClickButton(Log(), 1131);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_EQ(Log(), nullptr);
    server.Resume();
    EXPECT_TRUE(server.WaitFor([](const auto& c) { return c[0].ended; }, 10s));
    EXPECT_FALSE(server.Connections()[0].finalDotSeen);
    EXPECT_TRUE(WaitUntil([&] { return MessageFiles().empty(); }));
    PumpEvents();
    EXPECT_FALSE(fs::exists(SentFile()) && !FileLines(SentFile()).empty());
}

TEST_F(SendEmailTest, AFailingWriterShowsItsErrorAndLeavesTheLogWindowCreating) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test");
    SetText(kIdSourceFile, folder_.File("missing.htm"));
    std::string message;
    wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(
        message.rfind("Failed to create email.\nThe file " + folder_.File("missing.htm") + " does not exist.\n", 0), 0u)
        << message;
    EXPECT_TRUE(composer_->IsEnabled());
    ASSERT_NE(Log(), nullptr);
    EXPECT_EQ(Log()->StatusText(), "Creating email...");
    EXPECT_TRUE(MessageFiles().empty());
    EXPECT_TRUE(server.Connections().empty());

    ClickButton(Log(), 1131);
    PumpEvents();
    EXPECT_EQ(Log(), nullptr);
    EXPECT_TRUE(composer_->IsEnabled());
}

TEST_F(SendEmailTest, AnAttachmentGoneSinceItWasAddedIsAskedAboutBeforeWriting) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test");
    const std::string gone = folder_.Write("gone.txt", "soon gone");
    composer_->OnDropFiles({gone}, true);
    fs::remove(gone);
    std::string message;
    wxTEST_DIALOG(Click(kIdSendEmail), AnswerMessageBox(wxNO, &message));
    EXPECT_EQ(message, "This attachment has disappeared or cannot be read since it was added:\n\n" + gone +
                           "\n\nSend the email without them?");
    EXPECT_EQ(Log(), nullptr) << "stopping opens no log window";
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_TRUE(MessageFiles().empty());
    EXPECT_TRUE(server.Connections().empty());
}

TEST_F(SendEmailTest, ARefusedAddressIsNamedInTheLogTheStatusAndTheComposer) {
    ScriptedSmtpServer server(RefusingScript());
    OpenFor(server.Port(), "one@example.test, bad@nolocal.test, two@example.test");
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForEnd());
    const std::string log = Log()->LogText().utf8_string();
    EXPECT_EQ(Log()->StatusText(), wxString(std::string(kSentWithRefusalsStatus)));
    EXPECT_EQ(SummaryOf(log), (Strings{"Delivered to 2 of 3 recipients in 1 message.", "Refused by the server: 1",
                                       "    bad@nolocal.test: 553 5.1.3 Bad recipient address syntax",
                                       "Sent email, but not to every recipient: the server refused 1 address "
                                       "(listed above)."}))
        << log;
    EXPECT_EQ(log.find("Sent email successfully."), std::string::npos);
    EXPECT_EQ(composer_->ResultStatus(), "Email sent with refusals: delivered to 2 of 3 recipients, 1 refused.");
    EXPECT_EQ(FileLines(SentFile()), (Strings{"one@example.test", "two@example.test"}))
        << "the refused one is not recorded";
    ClickButton(Log(), 1131);
    PumpEvents();
}

TEST_F(SendEmailTest, ProgressShowsTheBatchesTheDeliveredAndThePauseOfTheOptions) {
    ScriptedSmtpServer server(SlowMailScript());
    std::string to;
    for (int i = 1; i <= 200; ++i) to += "r" + std::to_string(i) + "@example.test; ";
    OpenFor(server.Port(), to);
    composer_->Options().sendPause = 1;
    Click(kIdSendEmail);
    const std::string statuses = StatusesUntilTheEnd();
    ASSERT_NE(Log(), nullptr);
    for (const char* part : {"batch 2 of 3", "95 of 200 delivered", "next connection in 1 s"})
        EXPECT_NE(statuses.find(part), std::string::npos) << part << "\n" << statuses;
    EXPECT_EQ(Log()->StatusText(), "Sending email...OK");
    auto* bar = wxDynamicCast(Log()->FindWindow(1110), wxGauge);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), bar->GetRange()) << "every recipient delivered";
    EXPECT_EQ(composer_->ResultStatus(), "Email sent: delivered to 200 of 200 recipients.");
    std::size_t messages = 0;
    for (const ScriptedConnection& connection : server.Connections()) messages += connection.messages.size();
    EXPECT_EQ(messages, 3u);
}

// The record of who got it cannot be written: the send stops, says why with
// the file's name, and never reports success.
TEST_F(SendEmailTest, AnUnwritableSentAddressesFileStopsTheSendAndIsNamed) {
    ScriptedSmtpServer server({});
    OpenFor(server.Port(), "one@example.test");
    fs::remove(SentFile());
    fs::create_directories(SentFile());  // a folder where the file should be
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForEnd());
    const std::string log = Log()->LogText().utf8_string();
    EXPECT_EQ(Log()->StatusText(), "Sending email...Failure");
    const Strings summary = SummaryOf(log);
    bool named = false;
    for (const std::string& line : summary)
        named = named || (line.rfind("The send stopped: ", 0) == 0 && line.find(SentFile()) != std::string::npos);
    EXPECT_TRUE(named) << log;
    EXPECT_EQ(log.find("Sent email successfully."), std::string::npos);
    EXPECT_EQ(composer_->ResultStatus().rfind("Sending failed: ", 0), 0u) << composer_->ResultStatus();
}

TEST_F(SendEmailTest, AnUntrustedCertificateOverTlsIsNamedAsTheReason) {
    TestCertificates certificates;
    ScriptedSmtpServer::Script script;
    script.certFile = certificates.Cert("untrusted");
    script.keyFile = certificates.Key("untrusted");
    ScriptedSmtpServer server(script);
    OpenFor(server.Port(), "one@example.test");
    composer_->Options().Account(SmtpPreset::Own).SetSecurity(ConnectionSecurity::Tls);
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForEnd());
    const std::string log = Log()->LogText().utf8_string();
    EXPECT_EQ(Log()->StatusText(), "Sending email...Failure");
    EXPECT_NE(log.find("certificate"), std::string::npos) << log;
    EXPECT_EQ(log.find("Time out"), std::string::npos) << log;
    EXPECT_EQ(composer_->ResultStatus(), "Sending failed: delivered to 0 of 1 recipient, 1 not attempted.");
}

// The command line and the window drive the same operation: for the same run
// through the same server they show the same summary.
TEST_F(SendEmailTest, TheCommandLineShowsTheWindowsSummaryForTheSameSend) {
    ScriptedSmtpServer server(RefusingScript());
    const std::string to = "one@example.test, bad@nolocal.test, two@example.test";
    OpenFor(server.Port(), to);
    Click(kIdSendEmail);
    ASSERT_TRUE(WaitForEnd());
    const Strings window = SummaryOf(Log()->LogText().utf8_string());
    ClickButton(Log(), 1131);
    PumpEvents();

    RunOptions separate;
    separate.separateErrors = true;
    const ProgramResult cli = RunProgram(
        {QUILLPOST_CLI, "send", "--source", source_, "--subject", "Hello", "--from", "Sender <sender@example.test>",
         "--to", to, "--server", "127.0.0.1", "--port", std::to_string(server.Port()), "--quiet"},
        separate);
    EXPECT_EQ(cli.exitCode, 4) << cli.errors;
    std::istringstream in(cli.output);
    Strings printed;
    for (std::string line; std::getline(in, line);) printed.push_back(line);
    EXPECT_EQ(printed, window);
    EXPECT_FALSE(window.empty());
    EXPECT_EQ(server.Connections().size(), 2u);
}

}  // namespace
}  // namespace quillpost::test
