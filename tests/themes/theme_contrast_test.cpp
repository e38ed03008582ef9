// The windows' own drawing under the theme GTK_THEME names (dark, high
// contrast): every text the program draws itself keeps its contrast with what
// it is drawn on, measured from the pixels on the screen.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <cstdlib>
#include <string>

#include "platform/program_settings.h"
#include "recipients/ui/load_emails_dialog.h"
#include "recipients/ui/recipient_list_ctrl.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/screen_pixels.h"
#include "widgets/contrast.h"
#include "widgets/ui/about_dialog.h"
#include "widgets/ui/link_label.h"
#include "widgets/ui/recipient_edit.h"

namespace quillpost::test {
namespace {

using ThemedWindows = CreateEmailTest;

Rgb BackgroundOf(wxWindow* window) {
    const wxColour colour = window->GetBackgroundColour();
    return {colour.Red(), colour.Green(), colour.Blue()};
}

// A control's text against its own drawing: the part where the text is.
double TextContrast(wxWindow* control, const wxRect& within) { return InkContrast(OnScreen(control), within); }

TEST_F(ThemedWindows, EverySelfDrawnTextIsReadable) {
    const char* theme = std::getenv("GTK_THEME");
    if (!theme) GTEST_SKIP() << "runs with GTK_THEME set (see CMakeLists.txt)";
    Open();
    const bool dark =
        std::string(theme).find("dark") != std::string::npos || std::string(theme).find("Inverse") != std::string::npos;
    // The theme took: the window is dark or light as it says.
    EXPECT_EQ(ContrastRatio(BackgroundOf(composer_), Rgb{0, 0, 0}) <
                  ContrastRatio(BackgroundOf(composer_), Rgb{255, 255, 255}),
              dark)
        << theme;

    // The To field, with and without a selection.
    SetText(kIdTo, "Ann Example <ann@example.org>, bob@example.org");
    RecipientEdit* to = composer_->RecipientField(kIdTo);
    const wxRect field(wxPoint(0, 0), to->GetClientSize());
    const wxRect inside = field.Deflate(RecipientEdit::kTextInset, 4);
    EXPECT_GE(TextContrast(to, inside), kReadableContrast) << "To";
    to->SetFocus();
    to->SetSelection(0, 3);
    PumpEvents();
    const wxImage selected = OnScreen(to);
    EXPECT_GE(InkContrast(selected, wxRect(inside.x, inside.y, to->GetTextExtent("Ann").x, inside.height)),
              kReadableContrast)
        << "selected text in To";

    // The attachment list: a row, the selected row, the headings.
    composer_->OnDropFiles({folder_.Write("report.pdf", std::string(2048, 'r')), folder_.Write("b.txt", "b")}, true);
    Select({1});
    SortListCtrl& list = List();
    wxWindow* rows = list.RowsWindow();
    // A row's place in the rows' own window (below the headings).
    const auto rowArea = [&](long item) {
        wxRect row;
        list.GetItemRect(item, row);
        const wxPoint at = rows->ScreenToClient(list.ClientToScreen(row.GetPosition()));
        return wxRect(at.x, at.y, list.GetColumnWidth(0), row.height);
    };
    EXPECT_GE(InkContrast(OnScreen(rows), rowArea(0)), kReadableContrast) << "a row of the attachment list";
    EXPECT_GE(InkContrast(OnScreen(rows), rowArea(1)), kReadableContrast) << "the selected row";
    EXPECT_GE(InkContrast(OnScreen(&list), wxRect(0, 0, list.GetColumnWidth(0), rows->GetPosition().y)),
              kReadableContrast)
        << "the headings";

    // The About window's links, before and after a visit.
    AboutDialog about(composer_, shell_, ProgramSettings::Parse("home_page = https://www.quillpost.example/\n"));
    ShowAndSettle(&about);
    for (const int id : {AboutDialog::kIdHomepageLink, AboutDialog::kIdFeedbackLink}) {
        LinkLabel* link = about.Link(id);
        ASSERT_NE(link, nullptr);
        EXPECT_GE(TextContrast(link, wxRect(link->GetClientSize())), kReadableContrast) << "link " << id;
    }

    // The Load Emails lists, which draw their rows themselves.
    LoadEmailsDialog load(composer_, {});
    ShowAndSettle(&load);
    RecipientListCtrl* found = load.List(LoadEmailsDialog::kIdFound);
    const RecipientEntry entry{"Ann Example", "ann@example.org"};
    found->AppendRows({&entry});
    PumpEvents();
    wxRect row;
    found->GetItemRect(0, row);
    EXPECT_GE(InkContrast(OnScreen(found), wxRect(0, row.y, found->GetClientSize().x, row.height)), kReadableContrast)
        << "a found recipient";
}

}  // namespace
}  // namespace quillpost::test
