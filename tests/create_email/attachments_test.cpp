#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/attachments.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_support/wx_test.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class AttachmentListTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "attachments");
        list_ = new SortListCtrl(frame_, 1009, wxDefaultPosition, wxSize(600, 200),
                                 wxLC_REPORT);
        attachments::SetUpColumns(*list_);
    }
    void TearDown() override { frame_->Destroy(); }

    std::string Cell(long row, int column) const {
        return list_->GetItemText(row, column).utf8_string();
    }

    test::TempDir dir_;
    wxFrame* frame_ = nullptr;
    SortListCtrl* list_ = nullptr;
};

TEST_F(AttachmentListTest, RowsShowNameSizeAndPathOnce) {
    const std::string empty = dir_.write("empty.txt", "");
    const std::string half = dir_.write("Half.bin", std::string(1536, 'x'));
    const std::string halfLower = dir_.write("half.bin", "x");
    EXPECT_TRUE(attachments::AddFile(*list_, empty));
    EXPECT_TRUE(attachments::AddFile(*list_, half));
    EXPECT_FALSE(attachments::AddFile(*list_, half));  // the same path again
    EXPECT_TRUE(attachments::AddFile(*list_, halfLower));  // another file on Linux
    EXPECT_TRUE(attachments::AddFile(*list_, dir_.file("gone.pdf")));  // unreadable size

    ASSERT_EQ(list_->GetItemCount(), 4);
    EXPECT_EQ(Cell(0, 0), "empty.txt");
    EXPECT_EQ(Cell(0, 1), "0 B");
    EXPECT_EQ(Cell(1, 0), "Half.bin");
    EXPECT_EQ(Cell(1, 1), "1.5 KB");
    EXPECT_EQ(Cell(1, 2), half);
    EXPECT_EQ(Cell(3, 1), "0 B");
    EXPECT_EQ(attachments::Paths(*list_),
              (Strings{empty, half, halfLower, dir_.file("gone.pdf")}));
}

TEST_F(AttachmentListTest, PathsFollowTheSortedOrder) {
    const std::string big = dir_.write("a-big.bin", std::string(2621440, 'b'));
    const std::string small = dir_.write("b-small.bin", std::string(999, 's'));
    const std::string middle = dir_.write("c-middle.bin", std::string(1024, 'm'));
    for (const auto& path : {big, small, middle}) attachments::AddFile(*list_, path);

    list_->SortByClick(attachments::kSizeColumn);
    EXPECT_EQ(attachments::Paths(*list_), (Strings{small, middle, big}));
    list_->SortByClick(attachments::kSizeColumn);
    EXPECT_EQ(attachments::Paths(*list_), (Strings{big, middle, small}));
    list_->SortByClick(attachments::kFileColumn);
    EXPECT_EQ(attachments::Paths(*list_), (Strings{big, small, middle}));
}

TEST_F(AttachmentListTest, RemoveTakesEverySelectedRow) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        attachments::AddFile(*list_, dir_.write(name, name));
    }
    EXPECT_EQ(attachments::RemoveSelected(*list_), 0);
    EXPECT_FALSE(attachments::FirstSelectedPath(*list_));
    list_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list_->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(attachments::FirstSelectedPath(*list_), dir_.file("1.txt"));
    EXPECT_EQ(attachments::RemoveSelected(*list_), 2);
    EXPECT_EQ(attachments::Paths(*list_), Strings{dir_.file("2.txt")});
    attachments::RemoveAll(*list_);
    EXPECT_EQ(list_->GetItemCount(), 0);
    attachments::RemoveAll(*list_);  // nothing to do on an empty list
}

TEST(DroppedFiles, FoldersAreSkippedAndLinksFollowed) {
    test::TempDir dir;
    const std::string file = dir.write("report.pdf", "%PDF");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(file, dir.path() / "to-file");
    fs::create_symlink("to-file", dir.path() / "to-link");  // relative, two steps
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "to-folder");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "broken");
    fs::create_symlink(dir.path() / "loop-b", dir.path() / "loop-a");
    fs::create_symlink(dir.path() / "loop-a", dir.path() / "loop-b");

    const Strings dropped = {dir.file("folder"), dir.file("to-file"),  dir.file("to-folder"),
                             "",                 dir.file("to-link"),  dir.file("broken"),
                             dir.file("loop-a"), file};
    // The cycle ends after an even number of steps, back at loop-a.
    EXPECT_EQ(attachments::DroppedFilesToAdd(dropped),
              (Strings{file, file, dir.file("broken"), dir.file("loop-a"), file}));
}

TEST(DroppedFiles, OnlyAFirstHtmlPageBecomesTheSource) {
    const struct {
        Strings names;
        std::optional<std::string> source;
    } cases[] = {
        {{"/d/PAGE.HTML", "/d/notes.txt"}, "/d/PAGE.HTML"},
        {{"", "/d/index.Htm"}, "/d/index.Htm"},  // an unreadable name is passed over
        {{"/d/notes.txt", "/d/page.html"}, std::nullopt},
        {{"/d/page.html.bak"}, std::nullopt},
        {{"/d.html/readme"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachments::DroppedSourcePage(c.names), c.source)
            << (c.names.empty() ? "" : c.names.back());
    }
}

}  // namespace
}  // namespace quillpost
