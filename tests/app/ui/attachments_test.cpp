#include <gtk/gtk.h>

#include <wx/filedlg.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/ui/attachments.h"
#include "tests/ui_support/create_email_fixture.h"
#include "tests/ui_support/gtk_keys.h"
#include "tests/ui_support/screen_pixels.h"

namespace quillpost::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

GtkTreeView* FindTreeView(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkTreeView* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) {
        found = FindTreeView(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

void RunMainLoopFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// Chooses every file of a folder in the file chooser, as Ctrl-A in its file
// list does, and notes the dialog's wildcard, style and what it returns.
class ChooseAllFiles : public wxExpectModalBase<wxFileDialog, ChooseAllFiles> {
public:
    ChooseAllFiles(std::string folder, size_t count, Strings* returned, std::string* wildcard, long* style)
        : folder_(std::move(folder)), count_(count), returned_(returned), wildcard_(wildcard), style_(style) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        *wildcard_ = dialog->GetWildcard().utf8_string();
        *style_ = dialog->GetWindowStyle();
        GtkWidget* widget = GTK_WIDGET(dialog->GetHandle());
        gtk_widget_realize(widget);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(widget), folder_.c_str());
        // The chooser reads the folder in the background.
        GtkTreeView* view = nullptr;
        for (int i = 0; i < 200; ++i) {
            RunMainLoopFor(std::chrono::milliseconds(10));
            view = FindTreeView(widget);
            GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
            if (model && static_cast<size_t>(gtk_tree_model_iter_n_children(model, nullptr)) >= count_) break;
        }
        if (view) {
            gtk_widget_grab_focus(GTK_WIDGET(view));
            gtk_tree_selection_select_all(gtk_tree_view_get_selection(view));
        }
        RunMainLoopFor(std::chrono::milliseconds(50));
        wxArrayString paths;
        dialog->GetPaths(paths);

        for (const auto& path : paths) returned_->push_back(path.utf8_string());
        return wxID_OK;
    }

private:
    std::string folder_;
    size_t count_;
    Strings* returned_;
    std::string* wildcard_;
    long* style_;
};

// Where two pictures of the same size differ: how many pixels, and around them.
struct Difference {
    int pixels = 0;
    wxRect box;
};

Difference Compare(const wxImage& a, const wxImage& b, const wxRect& within) {
    Difference found;
    for (int y = within.y; y <= within.GetBottom(); ++y) {
        for (int x = within.x; x <= within.GetRight(); ++x) {
            if (a.GetRed(x, y) == b.GetRed(x, y) && a.GetGreen(x, y) == b.GetGreen(x, y) &&
                a.GetBlue(x, y) == b.GetBlue(x, y)) {
                continue;
            }
            ++found.pixels;
            found.box = found.box.IsEmpty() ? wxRect(x, y, 1, 1) : found.box.Union(wxRect(x, y, 1, 1));
        }
    }
    return found;
}

// Around the dark pixels (text and arrows on a light heading).
wxRect Ink(const wxImage& image, const wxRect& within) {
    wxRect box;
    for (int y = within.y; y <= within.GetBottom(); ++y) {
        for (int x = within.x; x <= within.GetRight(); ++x) {
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) >= 3 * 128) continue;
            box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
        }
    }
    return box;
}

// The list passes the focus on to its rows window.
void FocusAndWait(wxWindow* window, wxWindow* expected) {
    window->SetFocus();
    for (int i = 0; i < 200 && !expected->HasFocus(); ++i) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PumpEvents();
}

class AttachmentCommands : public CreateEmailTest {
protected:
    void Drop(const Strings& names, bool onList) {
        composer_->OnDropFiles(names, onList);
        PumpEvents();
    }
};

TEST_F(AttachmentCommands, OneAddTakesSeveralFilesInTheDialogsOrder) {
    const Strings files = {folder_.Write("picks/c.txt", "c"), folder_.Write("picks/a.txt", "aa"),
                           folder_.Write("picks/b.txt", "bbb")};
    Open();
    Strings returned;
    std::string wildcard;
    long style = 0;
    wxTEST_DIALOG(Menu(kIdAddAttachments), ChooseAllFiles(folder_.File("picks"), 3, &returned, &wildcard, &style));
    Strings chosen = returned;
    std::sort(chosen.begin(), chosen.end());
    ASSERT_EQ(chosen, (Strings{files[1], files[2], files[0]}));
    EXPECT_EQ(Column(attachments::kPathColumn), returned);
    EXPECT_EQ(wildcard, "All Files|*");
    EXPECT_TRUE(style & wxFD_MULTIPLE);
    EXPECT_TRUE(style & wxFD_FILE_MUST_EXIST);

    // The same file again gives no second row; a cancelled dialog changes nothing.
    wxTEST_DIALOG(Click(kIdAddAttachments), AnswerFileDialog(files[1]));
    wxTEST_DIALOG(Click(kIdAddAttachments), AnswerFileDialog(""));
    EXPECT_EQ(List().GetItemCount(), 3);
}

TEST_F(AttachmentCommands, TheFirstFileAddedIsSelectedAndDownMovesTheSelection) {
    const Strings files = {folder_.Write("picks/c.txt", "c"), folder_.Write("picks/a.txt", "aa")};
    Open();
    Drop({folder_.Write("first.txt", "f")}, true);
    Strings returned;
    std::string wildcard;
    long style = 0;
    wxTEST_DIALOG(Menu(kIdAddAttachments), ChooseAllFiles(folder_.File("picks"), 2, &returned, &wildcard, &style));
    ASSERT_EQ(returned.size(), 2u);
    EXPECT_EQ(List().GetSelectedItemCount(), 1);
    EXPECT_EQ(List().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    EXPECT_TRUE(composer_->FindWindow(kIdRemoveAttachments)->IsEnabled());

    wxWindow* rows = List().RowsWindow();
    FocusAndWait(&List(), rows);
    EXPECT_EQ(List().FocusedRow(), 1);
    SimulateKeys(rows, {GDK_KEY_Down});
    ASSERT_TRUE(WaitUntil([&] { return List().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 2; }));
    EXPECT_EQ(List().GetSelectedItemCount(), 1);
    EXPECT_TRUE(composer_->FindWindow(kIdRemoveAttachments)->IsEnabled());
    Click(kIdRemoveAttachments);
    EXPECT_EQ(composer_->AttachmentPaths(), (Strings{folder_.File("first.txt"), returned[0]}));
}

TEST_F(AttachmentCommands, RowsShowNameAndSizeText) {
    const std::string empty = folder_.Write("empty.txt", "");
    const std::string sized = folder_.Write("Report.PDF", std::string(1536, 'x'));
    const std::string sameLower = folder_.Write("report.pdf", "x");
    Open();
    Drop({empty, sized, sized, sameLower}, true);
    Drop({sized}, true);
    EXPECT_EQ(Column(attachments::kFileColumn), (Strings{"empty.txt", "Report.PDF", "report.pdf"}));
    EXPECT_EQ(Column(attachments::kSizeColumn), (Strings{"0 B", "1.5 KB", "1 B"}));
    EXPECT_EQ(composer_->AttachmentPaths(), (Strings{empty, sized, sameLower}));
}

TEST_F(AttachmentCommands, SizeColumnSortsBySizeThenFileByName) {
    Open();
    Drop({folder_.Write("a.bin", std::string(2621440, 'a')), folder_.Write("b.bin", std::string(999, 'b')),
          folder_.Write("c.bin", std::string(1024, 'c'))},
         true);
    wxListEvent click(wxEVT_LIST_COL_CLICK, kIdAttachmentList);
    click.SetEventObject(&List());
    click.SetColumn(attachments::kSizeColumn);
    List().GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Column(attachments::kSizeColumn), (Strings{"999 B", "1.0 KB", "2.50 MB"}));
    List().GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Column(attachments::kSizeColumn), (Strings{"2.50 MB", "1.0 KB", "999 B"}));
    click.SetColumn(attachments::kFileColumn);
    List().GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Column(attachments::kFileColumn), (Strings{"a.bin", "b.bin", "c.bin"}));
}

TEST_F(AttachmentCommands, RowsAddedAfterASortGoWhereTheSortPutsThem) {
    Open();
    Drop({folder_.Write("a.bin", std::string(2621440, 'a')), folder_.Write("b.bin", std::string(999, 'b'))}, true);
    List().Sort(attachments::kSizeColumn, false);
    Drop({folder_.Write("c.bin", std::string(1024, 'c'))}, true);
    EXPECT_EQ(Column(attachments::kSizeColumn), (Strings{"2.50 MB", "1.0 KB", "999 B"}));
    List().Sort(attachments::kFileColumn, true);
    Drop({folder_.Write("0.bin", "0")}, true);
    EXPECT_EQ(Column(attachments::kFileColumn), (Strings{"0.bin", "a.bin", "b.bin", "c.bin"}));
    EXPECT_EQ(composer_->AttachmentPaths().front(), folder_.File("0.bin")) << "the message follows the rows";
}

TEST_F(AttachmentCommands, ColumnsFillTheListAndLeaveTheSizeItsTextAndArrow) {
    Open();
    SortListCtrl& list = List();
    const int total = list.GetColumnWidth(0) + list.GetColumnWidth(1) + list.GetColumnWidth(2);
    const int room = list.GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list);
    EXPECT_EQ(total, room);
    EXPECT_GE(list.GetColumnWidth(1), list.GetTextExtent("1000.0 KB").x + 2 * list.GetCharWidth());
    EXPECT_EQ(list.GetColumnWidth(0), list.ConvertDialogToPixels(wxSize(112, 0)).x) << "follows the font";
}

TEST_F(AttachmentCommands, SizeHeadingDrawsItsSortArrowBesideItsLabelWithinTheColumn) {
    Open();
    Drop({folder_.Write("a.bin", std::string(2000, 'a')), folder_.Write("b.bin", "b")}, true);
    wxWindow* headings = List().HeadingsWindow();
    ASSERT_NE(headings, nullptr);
    const wxImage unsorted = OnScreen(headings);
    List().Sort(attachments::kSizeColumn, true);
    const wxImage up = OnScreen(headings);
    List().Sort(attachments::kSizeColumn, false);
    const wxImage down = OnScreen(headings);

    const int left = List().GetColumnWidth(attachments::kFileColumn);
    const wxRect size(left, 0, List().GetColumnWidth(attachments::kSizeColumn), unsorted.GetHeight());
    const wxRect all(wxPoint(0, 0), unsorted.GetSize());
    const wxRect label = Ink(unsorted, size);
    ASSERT_FALSE(label.IsEmpty()) << "the label is drawn";
    // The arrow is what the sort adds: in the Size heading only, clear of its
    // edges and of the label, which stays where it was.
    const Difference arrow = Compare(unsorted, up, all);
    EXPECT_GE(arrow.pixels, 12);
    EXPECT_TRUE(size.Contains(arrow.box)) << arrow.box.x << " " << arrow.box.GetRight();
    EXPECT_GE(arrow.box.x, size.x + 2);
    EXPECT_LE(arrow.box.GetRight(), size.GetRight() - 2);
    EXPECT_GE(arrow.box.y, 2);
    EXPECT_LE(arrow.box.GetBottom(), size.GetBottom() - 2);
    EXPECT_FALSE(arrow.box.Intersects(label)) << "beside the label, not over it";
    EXPECT_EQ(Ink(up, size), label.Union(arrow.box));
    // Reversed, it turns in the same place.
    const Difference turned = Compare(up, down, all);
    EXPECT_GT(turned.pixels, 0);
    EXPECT_TRUE(arrow.box.Contains(turned.box));
}

TEST_F(AttachmentCommands, FocusedRowIsOutlinedOnlyWhileTheListHasTheFocus) {
    Open();
    Drop({folder_.Write("a.bin", "a"), folder_.Write("b.bin", "b"), folder_.Write("c.bin", "c")}, true);
    Select({});  // the drop selected and focused its first row
    List().SetItemState(0, 0, wxLIST_STATE_FOCUSED);
    wxWindow* rows = List().RowsWindow();
    wxWindow* subject = composer_->FindWindow(kIdSubject);
    ASSERT_NE(rows, nullptr);
    FocusAndWait(subject, subject);
    const wxImage plain = OnScreen(rows);

    FocusAndWait(&List(), rows);
    List().SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    const wxImage focused = OnScreen(rows);
    const Difference outline = Compare(plain, focused, wxRect(wxPoint(0, 0), plain.GetSize()));
    EXPECT_GT(outline.pixels, 0) << "the focused row is outlined";
    wxRect row;
    List().GetItemRect(1, row);
    EXPECT_LE(outline.box.height, row.height + 2) << "around one row";

    FocusAndWait(subject, subject);
    EXPECT_EQ(Compare(plain, OnScreen(rows), wxRect(wxPoint(0, 0), plain.GetSize())).pixels, 0)
        << "no outline while the focus is elsewhere";
    EXPECT_EQ(List().FocusedRow(), -1);

    FocusAndWait(&List(), rows);
    EXPECT_EQ(List().FocusedRow(), 1) << "the mark comes back on the same row";
    EXPECT_EQ(Compare(focused, OnScreen(rows), wxRect(wxPoint(0, 0), plain.GetSize())).pixels, 0);
}

TEST_F(AttachmentCommands, RemoveOpenAndBrowseActOnTheSelection) {
    const Strings files = {folder_.Write("1.txt", "1"), folder_.Write("2.txt", "2"), folder_.Write("3.txt", "3")};
    Open();
    Drop(files, true);
    Select({});
    // Without a selection nothing happens.
    Menu(kIdOpenAttachment);
    Menu(kIdBrowseAttachment);
    Click(kIdRemoveAttachments);
    EXPECT_TRUE(shell_.effects.empty());
    EXPECT_EQ(List().GetItemCount(), 3);

    Select({1, 2});
    Menu(kIdOpenAttachment);
    Menu(kIdBrowseAttachment);
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, kIdAttachmentList);
    activate.SetEventObject(&List());
    activate.m_itemIndex = 1;
    List().GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(shell_.effects,
              (Strings{"open " + files[1] + " normal", "select " + files[1], "open " + files[1] + " normal"}));

    Click(kIdRemoveAttachments);
    EXPECT_EQ(composer_->AttachmentPaths(), Strings{files[0]});
    EXPECT_FALSE(composer_->FindWindow(kIdRemoveAttachments)->IsEnabled());
    Menu(kIdRemoveAllAttachments);
    EXPECT_EQ(List().GetItemCount(), 0);
    Menu(kIdRemoveAllAttachments);  // on an empty list: nothing to do
}

TEST_F(AttachmentCommands, DropOnTheListSkipsFoldersAndFollowsLinks) {
    const std::string file = folder_.Write("photo.jpg", "JPEG");
    fs::create_directory(folder_.Path() / "album");
    fs::create_symlink(file, folder_.Path() / "link-to-photo");
    fs::create_directory_symlink(folder_.Path() / "album", folder_.Path() / "link-to-album");
    Open();
    Drop({folder_.File("album")}, true);
    EXPECT_EQ(List().GetItemCount(), 0);
    Drop({folder_.File("link-to-album"), folder_.File("link-to-photo")}, true);
    EXPECT_EQ(composer_->AttachmentPaths(), Strings{file});
    EXPECT_EQ(composer_->Fields().sourceFile, "");
}

TEST_F(AttachmentCommands, DropElsewhereMakesAFirstHtmlPageTheSource) {
    const std::string page = folder_.Write("PAGE.HTML", "<html></html>");
    const std::string notes = folder_.Write("notes.txt", "notes");
    Open();
    Drop({notes, page}, false);
    EXPECT_EQ(composer_->FindWindow(kIdSourceFile)->GetLabel(), "");
    EXPECT_FALSE(composer_->FindWindow(kIdOpenSource)->IsEnabled());

    Drop({page, notes}, false);
    EXPECT_EQ(static_cast<wxTextCtrl*>(composer_->FindWindow(kIdSourceFile))->GetValue(), wxString::FromUTF8(page));
    EXPECT_TRUE(composer_->FindWindow(kIdOpenSource)->IsEnabled());
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST(DroppedNames, LinksAreFollowedABoundedNumberOfSteps) {
    TempDir dir;
    const std::string file = dir.Write("report.pdf", "%PDF");
    fs::create_symlink("report.pdf", dir.Path() / "step1");  // relative
    fs::create_symlink(dir.Path() / "step1", dir.Path() / "step2");
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "broken");
    fs::create_symlink(dir.Path() / "loop-b", dir.Path() / "loop-a");
    fs::create_symlink(dir.Path() / "loop-a", dir.Path() / "loop-b");
    // "../report.pdf" in a folder reached through a link to it: the folder's
    // real parent, not the one its path names (which holds another report.pdf).
    dir.Write("deep/report.pdf", "another");
    fs::create_directory(dir.Path() / "sub");
    fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "deep/alias");
    fs::create_symlink("../report.pdf", dir.Path() / "sub/up");
    // The cycle ends after an even number of steps, back where it started.
    EXPECT_EQ(attachments::DroppedFilesToAdd(
                  {dir.File("step2"), "", dir.File("broken"), dir.File("loop-a"), dir.File("deep/alias/up")}),
              (Strings{file, dir.File("broken"), dir.File("loop-a"), file}));
}

TEST(DroppedNames, OnlyAFirstHtmlPageBecomesTheSource) {
    const struct {
        Strings names;
        std::optional<std::string> source;
    } cases[] = {
        {{"/d/index.Htm"}, "/d/index.Htm"},
        // An unreadable name is passed over.
        {{"", "/d/index.htm"}, "/d/index.htm"},
        {{"/d/page.html.bak"}, std::nullopt},
        {{"/d.html/readme"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachments::DroppedSourcePage(c.names), c.source) << (c.names.empty() ? "" : c.names.back());
    }
}

}  // namespace
}  // namespace quillpost::test
