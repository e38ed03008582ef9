#include <gtk/gtk.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "app/ui/check_page.h"
#include "mime/message_file.h"
#include "platform/program_settings.h"
#include "tests/ui_support/create_email_fixture.h"
#include "widgets/ui/progress_window.h"
#include "tests/support/base64_text.h"

namespace quillpost::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The message with what differs from run to run made fixed: each boundary and
// content id becomes its number in order of appearance, the Date its name, and
// HTML bodies are decoded so that the content ids inside them can be replaced.
std::string Comparable(const std::string& message) {
    std::string text;
    std::istringstream lines(message);
    bool htmlPart = false, inBody = false;
    std::string line, encoded;
    while (std::getline(lines, line)) {
        if (line.rfind("Content-Type: text/html", 0) == 0) htmlPart = true;
        if (htmlPart && !inBody && line == "\r") {
            inBody = true;
            text += line + "\n";
            continue;
        }
        if (inBody) {
            if (line != "\r") {
                encoded += line;
                continue;
            }
            text += "[decoded]" + DecodeBase64(encoded) + "\n";
            encoded.clear();
            inBody = htmlPart = false;
        }
        text += line + "\n";
    }
    text = std::regex_replace(text, std::regex("Date: [^\r]*"), "Date: (date)");
    text = std::regex_replace(text, std::regex("Message-ID: [^\r]*"), "Message-ID: (id)");
    for (const char* pattern : {"----=_NextPart_[0-9A-F_]+", "[0-9]+\\$[0-9]+@[A-Za-z0-9.-]+"}) {
        std::map<std::string, std::string> seen;
        std::string replaced;
        const std::regex expression(pattern);
        auto rest = text.cbegin();
        for (std::sregex_iterator match(text.cbegin(), text.cend(), expression), end; match != end; ++match) {
            auto& token = seen[match->str()];
            if (token.empty()) token = "(" + std::to_string(seen.size()) + ")";
            replaced.append(rest, (*match)[0].first).append(token);
            rest = (*match)[0].second;
        }
        text = replaced.append(rest, text.cend());
    }
    return text;
}

Strings AttachmentNamesIn(const std::string& message) {
    Strings names;
    const std::regex filename("Content-Disposition: attachment;\r\n\tfilename=\"([^\"]+)\"");
    for (std::sregex_iterator match(message.begin(), message.end(), filename), end; match != end; ++match) {
        names.push_back((*match)[1]);
    }
    return names;
}

ProgressWindow* OpenProgressWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* progress = dynamic_cast<ProgressWindow*>(window)) return progress;
    }
    return nullptr;
}

class CreateEmailCommand : public CreateEmailTest {
protected:
    // The source, the fields and three attachments, shown sorted by size.
    void FillComposer(const std::string& source) {
        SetText(kIdSourceFile, source);
        SetText(kIdSubject, "Spring catalogue");
        SetText(kIdFrom, "Shop <shop@sender.example>");
        SetText(kIdTo, "a@one.example, b@two.example");
        SetText(kIdCc, "c@three.example");
        SetText(kIdBcc, "hidden@secret.example");
        composer_->OnDropFiles(
            {folder_.Write("big.bin", std::string(2621440, 'B')), folder_.Write("small.txt", std::string(999, 's')),
             folder_.Write("middle.dat", std::string(1024, 'm'))},
            true);
        List().Sort(1, true);
        composer_->Options().browseOutputFolder = 0;
        composer_->Options().openEml = 0;
    }

    // Create Email with the save dialog answered with a path.
    void CreateEmail(const std::string& path, std::string* wildcard = nullptr, long* style = nullptr) {
        wxTEST_DIALOG(Click(kIdCreateEmail), AnswerFileDialog(path, wildcard, style));
    }
};

TEST_F(CreateEmailCommand, EmptySourceAsksForOneAndOpensNoDialog) {
    for (const int mode : {kIdHtmlMode, kIdTextMode}) {
        Open();
        auto* radio = wxDynamicCast(composer_->FindWindow(mode), wxRadioButton);
        radio->SetValue(true);
        SetText(kIdSubject, "typed");
        composer_->FindWindow(kIdSubject)->SetFocus();
        std::string message;
        long style = 0;
        wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxOK, &message, &style));
        EXPECT_EQ(message, "Please choose a HTML file.");
        EXPECT_TRUE(style & wxICON_WARNING);
        EXPECT_EQ(wxWindow::FindFocus(), composer_->FindWindow(kIdSourceFile));
        EXPECT_EQ(OpenProgressWindow(), nullptr);
        composer_->Destroy();
        PumpEvents();
        composer_ = nullptr;
    }
}

// The email is written as it stands, and the user is told which references name no file.
TEST_F(CreateEmailCommand, WarnsOfReferencesThatNameNoFile) {
    const std::string page = folder_.Write("site/page.html", "<img src=\"gone.png\"><img src=\"gone.png\">");
    Open();
    FillComposer(page);
    const std::string output = folder_.File("window.eml");
    std::string message;
    long style = 0;
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerFileDialog(output), AnswerMessageBox(wxOK, &message, &style));
    EXPECT_EQ(message,
              "The email was written.\n\n1 local reference names no file and stays as written, so readers "
              "show nothing there: gone.png. Help >> Check lists every reference.");
    EXPECT_TRUE(style & wxICON_WARNING);
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(CreateEmailCommand, MessageIsTheOneTheCommandLineWritesWithRowsInShownOrder) {
    const std::string page =
        folder_.Write("site/page.html", "<html><body><img src=\"logo.png\"><p>Hello</p></body></html>");
    folder_.Write("site/logo.png", "\x89PNG fake picture");
    const std::string text = folder_.Write("site/notes.htm", "<b>Plain</b> text\r\n");
    const struct {
        int mode;
        std::string source;
        const char* cliMode;
        bool textAlternative;
    } cases[] = {{kIdHtmlMode, page, "", false},
                 {kIdTextMode, text, "--text ", false},
                 {kIdHtmlMode, page, "--text-alternative ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Open();
        auto* radio = wxDynamicCast(composer_->FindWindow(c.mode), wxRadioButton);
        radio->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, c.mode);
        click.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(click);
        FillComposer(c.source);
        // Typed lists become address lists, without repeats and, as the option says, invalid entries.
        SetText(kIdTo, "Ann <A@one.example>; b@two.example;broken");
        SetText(kIdCc, "c@three.example; a@ONE.example");
        composer_->Options().skipInvalidEmails = 1;
        composer_->Options().textAlternative = c.textAlternative ? 1 : 0;
        const std::string output = folder_.File("window.eml");
        CreateEmail(output);
        const std::string written = ReadFileBytes(output);
        EXPECT_EQ(AttachmentNamesIn(written), (Strings{"small.txt", "middle.dat", "big.bin"}));
        EXPECT_EQ(written.find("hidden@secret.example"), std::string::npos);
        EXPECT_NE(written.find("\r\nTo: Ann <a@one.example>, b@two.example\r\nCc: c@three.example\r\n"),
                  std::string::npos);

        std::string command = std::string(QUILLPOST_CLI) + " compose " + c.cliMode + "--source '" + c.source +
                              "' --subject 'Spring catalogue' --from 'Shop <shop@sender.example>'"
                              " --to 'Ann <A@one.example>; b@two.example;broken' --cc 'c@three.example; a@ONE.example'"
                              " --skip-invalid";
        for (const auto& path : composer_->AttachmentPaths()) command += " --attach '" + path + "'";
        command += " --output '" + folder_.File("cli.eml") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string fromCli = ReadFileBytes(folder_.File("cli.eml"));
        EXPECT_EQ(Comparable(written), Comparable(fromCli));
        EXPECT_EQ(written.find("multipart/alternative") != std::string::npos, c.textAlternative);
        if (c.mode == kIdHtmlMode) {
            EXPECT_NE(written.find("Content-ID: <"), std::string::npos);  // the picture went in
        } else {
            EXPECT_EQ(written.find("text/html"), std::string::npos);
        }
        composer_->Destroy();
        PumpEvents();
        composer_ = nullptr;
    }
}

TEST_F(CreateEmailCommand, SaveDialogAddsEmlAndAsksBeforeReplacing) {
    const std::string page = folder_.Write("page.html", "<html>hi</html>");
    Open();
    FillComposer(page);
    std::string wildcard;
    long style = 0;
    CreateEmail("", &wildcard, &style);  // cancelled: nothing written
    EXPECT_EQ(wildcard, "Email File (*.eml)|*.eml");
    EXPECT_TRUE(style & wxFD_SAVE);
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        EXPECT_NE(entry.path().extension(), ".eml") << entry.path();
    }

    CreateEmail(folder_.File("letter"));
    ASSERT_TRUE(fs::exists(folder_.File("letter.eml")));
    EXPECT_FALSE(fs::exists(folder_.File("letter")));

    // The name typed again: the file that ".eml" makes of it exists.
    folder_.Write("letter.eml", "keep me");
    std::string question;
    // "No" goes back to the chooser with the name as typed; cancelling it writes nothing.
    std::string shownAgain;
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerFileDialog(folder_.File("letter")), AnswerMessageBox(wxNO, &question),
                  ExpectDialog<wxFileDialog>([&](wxFileDialog* dialog) {
                      gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog->GetHandle()));
                      shownAgain = name ? name : "";
                      g_free(name);
                      return wxID_CANCEL;
                  }));
    EXPECT_NE(question.find("letter.eml already exists"), std::string::npos);
    EXPECT_EQ(shownAgain.rfind("letter", 0), 0u) << shownAgain;
    EXPECT_EQ(ReadFileBytes(folder_.File("letter.eml")), "keep me");
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerFileDialog(folder_.File("letter")), AnswerMessageBox(wxYES, &question));
    EXPECT_NE(ReadFileBytes(folder_.File("letter.eml")), "keep me");
}

TEST_F(CreateEmailCommand, SwitchesShowAndOpenTheWrittenFile) {
    const std::string page = folder_.Write("page.html", "<html>hi</html>");
    const std::string output = folder_.File("out.eml");
    const struct {
        int browse, open;
        Strings effects;
    } cases[] = {
        {1, 1, {"select " + output, "open " + output + " normal"}},
        {1, 0, {"select " + output}},
        {0, 1, {"open " + output + " normal"}},
        {0, 0, {}},
    };
    Open();
    FillComposer(page);
    for (const auto& c : cases) {
        shell_.effects.clear();
        composer_->Options().browseOutputFolder = c.browse;
        composer_->Options().openEml = c.open;
        CreateEmail(output);
        EXPECT_EQ(shell_.effects, c.effects) << c.browse << c.open;
    }
}

TEST_F(CreateEmailCommand, FailingWriterShowsTheErrorWithItsCauseAndGivesTheWindowBack) {
    Open();
    FillComposer(folder_.Write("page.html", "<p>hello</p>"));
    composer_->Options().browseOutputFolder = 1;
    composer_->Options().openEml = 1;
    wxWindow* subject = composer_->FindWindow(kIdSubject);
    subject->SetFocus();
    PumpEvents();
    std::string message;
    long style = 0;
    const std::string output = folder_.File("gone/out.eml");
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerFileDialog(output), AnswerMessageBox(wxOK, &message, &style));
    EXPECT_EQ(message, MessageFailureText({MessageFileErrorText(), {MessageFailure::OutputNotWritable, output}},
                                          InstalledSupportAddress()));
    EXPECT_EQ(message.rfind("Failed to create email.\nThe folder " + folder_.File("gone/") +
                                " cannot be written to.\n\nTo get help, please contact <",
                            0),
              0u)
        << message;
    EXPECT_TRUE(style & wxICON_WARNING);
    PumpEvents();
    EXPECT_EQ(OpenProgressWindow(), nullptr);
    EXPECT_TRUE(composer_->IsEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), subject) << "the keyboard focus is back where it was";
    EXPECT_TRUE(shell_.effects.empty());
}

TEST_F(CreateEmailCommand, SourceThatCannotBeWrittenFromIsToldBeforeTheSaveDialog) {
    const std::string pipe = folder_.File("pipe.html");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder_.File("folder.html"));
    const struct {
        std::string source;
        std::string cause;
    } cases[] = {
        {folder_.File("missing.html"), "The file " + folder_.File("missing.html") + " does not exist."},
        {folder_.File("folder.html"), folder_.File("folder.html") + " is a folder, not a file."},
        {pipe, "The file " + pipe + " cannot be read."},
    };
    Open();
    for (const auto& c : cases) {
        SetText(kIdSourceFile, c.source);
        composer_->FindWindow(kIdSubject)->SetFocus();
        PumpEvents();
        std::string message;
        // No file dialog is expected: it would fail the test.
        wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxOK, &message));
        EXPECT_EQ(message.rfind("Failed to create email.\n" + c.cause + "\n\n", 0), 0u) << message;
        EXPECT_EQ(wxWindow::FindFocus(), composer_->FindWindow(kIdSourceFile)) << c.source;
    }
}

TEST_F(CreateEmailCommand, AttachmentsGoneSinceTheyWereAddedAreAskedAboutBeforeWriting) {
    const std::string page = folder_.Write("page.html", "<p>hello</p>");
    Open();
    FillComposer(page);
    fs::remove(folder_.File("small.txt"));
    fs::remove(folder_.File("big.bin"));
    fs::create_directory(folder_.File("big.bin"));  // a folder of the same name now
    const std::string output = folder_.File("out.eml");

    std::string message;
    long style = 0;
    // Stop: no save dialog, nothing written.
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxNO, &message, &style));
    EXPECT_EQ(message, "These attachments have disappeared or cannot be read since they were added:\n\n" +
                           folder_.File("small.txt") + "\n" + folder_.File("big.bin") +
                           "\n\nCreate the email without them?");
    EXPECT_TRUE(style & wxNO_DEFAULT);
    EXPECT_TRUE(style & wxICON_WARNING);
    EXPECT_FALSE(fs::exists(output));

    // Going on writes the message with the rest.
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxYES, &message), AnswerFileDialog(output));
    EXPECT_EQ(AttachmentNamesIn(ReadFileBytes(output)), Strings{"middle.dat"});
    EXPECT_EQ(List().GetItemCount(), 3) << "the rows stay";
}

// Many gone attachments with long paths: the box lists as many as fit and
// counts the rest; a very long path loses its middle.
TEST_F(CreateEmailCommand, ManyGoneAttachmentsAreListedAsFarAsTheBoxFitsTheScreen) {
    Open();
    FillComposer(folder_.Write("page.html", "<p>hello</p>"));
    Menu(kIdRemoveAllAttachments);
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    std::vector<std::string> gone;
    for (int i = 0; i < 12; ++i) {
        gone.push_back(folder_.Write((i == 0 ? deep : deep.substr(120)) + "photo " + std::to_string(i) + ".jpeg", "x"));
    }
    composer_->OnDropFiles(gone, true);
    ASSERT_EQ(List().GetItemCount(), 12);
    for (const std::string& path : gone) fs::remove(path);

    std::string message;
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxNO, &message));
    std::vector<std::string> lines;
    for (size_t start = 0, end; start <= message.size(); start = end + 1) {
        end = std::min(message.find('\n', start), message.size());
        lines.push_back(message.substr(start, end - start));
    }
    // The heading, a blank line, the paths, the count, a blank line, the question.
    ASSERT_GE(lines.size(), 6u) << message;
    const std::vector<std::string> listed(lines.begin() + 2, lines.end() - 3);
    ASSERT_GE(listed.size(), 2u) << message;
    EXPECT_LT(listed.size(), 10u) << message;
    EXPECT_EQ(lines[lines.size() - 3], "(and " + std::to_string(12 - listed.size()) + " more)") << message;
    size_t characters = 0;
    for (const std::string& line : listed) characters += line.size();
    EXPECT_LE(characters, 1200u) << message;
    // The first path is cut in its middle; the next ones stand whole, in order.
    EXPECT_LE(listed[0].size(), 203u);
    EXPECT_EQ(listed[0].rfind(gone[0].substr(0, 100) + "...", 0), 0u) << listed[0];
    EXPECT_TRUE(listed[0].ends_with(gone[0].substr(gone[0].size() - 100))) << listed[0];
    for (size_t i = 1; i < listed.size(); ++i) EXPECT_EQ(listed[i], gone[i]);
}

// Notes what a file dialog says and where it starts, then cancels it.
class NoteFileDialog : public wxExpectModalBase<wxFileDialog, NoteFileDialog> {
public:
    explicit NoteFileDialog(std::string* seen) : seen_(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        const wxString name = dialog->HasFlag(wxFD_MULTIPLE) ? wxString() : dialog->GetFilename();
        *seen_ = (dialog->GetMessage() + "|" + dialog->GetDirectory() + "|" + name).utf8_string();
        return wxID_CANCEL;
    }

private:
    std::string* seen_;
};

TEST_F(CreateEmailCommand, FileDialogsSayWhatTheyAreForAndStartBesideTheSource) {
    Open();
    const std::string documents = folder_.File("Documents");
    std::string seen;
    wxTEST_DIALOG(Click(kIdBrowseSource), NoteFileDialog(&seen));
    EXPECT_EQ(seen, "Choose the HTML file|" + documents + "|");
    wxTEST_DIALOG(Click(kIdAddAttachments), NoteFileDialog(&seen));
    EXPECT_EQ(seen, "Add attachments|" + documents + "|");

    const std::string page = folder_.Write("site/news letter.html", "<p>hi</p>");
    SetText(kIdSourceFile, page);
    wxTEST_DIALOG(Click(kIdCreateEmail), NoteFileDialog(&seen));
    EXPECT_EQ(seen, "Save the email as|" + folder_.File("site/") + "|news letter.eml");
    SetText(kIdSubject, "Spring: offers");
    wxTEST_DIALOG(Click(kIdCreateEmail), NoteFileDialog(&seen));
    EXPECT_EQ(seen, "Save the email as|" + folder_.File("site/") + "|Spring offers.eml");
    auto* text = wxDynamicCast(composer_->FindWindow(kIdTextMode), wxRadioButton);
    text->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, kIdTextMode);
    click.SetEventObject(text);
    text->GetEventHandler()->ProcessEvent(click);
    wxTEST_DIALOG(Click(kIdBrowseSource), NoteFileDialog(&seen));
    EXPECT_EQ(seen, "Choose the text file|" + folder_.File("site/") + "|");
}

// Check in the Help popup shows the page's report before anything is sent.
TEST_F(CreateEmailTest, CheckShowsTheReportOfThePage) {
    folder_.Write("site/logo.png", "\x89PNG");
    const std::string page =
        folder_.Write("site/page.html", "<p style=\"background:url(logo.png)\"><img src=\"gone.png\"></p>");
    Open();
    SetText(kIdSourceFile, page);
    std::string report;
    wxTEST_DIALOG(Menu(kIdCheckPage), ExpectDialog<CheckReportDialog>([&](CheckReportDialog* dialog) {
                      report = dialog->Report();
                      return wxID_OK;
                  }));
    EXPECT_NE(report.find(
                  "  embedded        style attribute url()  logo.png -> data: URI in the style, 4 bytes, image/png\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  missing         img src                gone.png (no file "), std::string::npos) << report;

    SetText(kIdSourceFile, "");
    std::string message;
    wxTEST_DIALOG(Menu(kIdCheckPage), AnswerMessageBox(wxOK, &message));
    EXPECT_EQ(message, "Please choose a HTML file.");
}

TEST_F(CreateEmailCommand, SuccessIsToldBesideTheButtonsWithoutABox) {
    Open();
    FillComposer(folder_.Write("site/a&b.html", "<p>hi</p>"));
    const std::string output = folder_.File("site/a&b out.eml");
    CreateEmail(output);  // any box would fail the test
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(composer_->ResultStatus(), "Email written to " + output);
    EXPECT_EQ(composer_->FindWindow(kIdResultStatus)->GetToolTipText().utf8_string(), "Email written to " + output);

    // A path too long for the line keeps the words and the file's name whole.
    const std::string deep = folder_.File("the folder where this club keeps every email of the year/spring/");
    fs::create_directories(deep);
    CreateEmail(deep + "news.eml");
    EXPECT_EQ(composer_->ResultStatus(), "Email written to " + deep + "news.eml");
    auto* line = wxDynamicCast(composer_->FindWindow(kIdResultStatus), wxStaticText);
    const std::string shown = line->GetLabelText().utf8_string();
    EXPECT_EQ(shown.rfind("Email written to /", 0), 0u) << shown;
    EXPECT_TRUE(shown.ends_with("/news.eml")) << shown;
    EXPECT_LT(shown.size(), composer_->ResultStatus().size()) << shown;
    wxClientDC dc(line);
    dc.SetFont(line->GetFont());
    EXPECT_LE(dc.GetTextExtent(line->GetLabelText()).x, line->GetClientSize().x) << shown;

    // A later failure takes the line away.
    fs::remove(folder_.File("site/a&b.html"));
    wxTEST_DIALOG(Click(kIdCreateEmail), AnswerMessageBox(wxOK, nullptr));
    EXPECT_EQ(composer_->ResultStatus(), "");
}

}  // namespace
}  // namespace quillpost::test
