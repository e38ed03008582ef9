#include <gtest/gtest.h>

#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui_support/wx_test.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost {
namespace {

class SortListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "sort");
        list_ = new SortListCtrl(frame_, 1009);
        list_->InsertColumn(0, "File");
        list_->InsertColumn(1, "Size");
        list_->SetColumnType(1, SortType::Size);
        const char* rows[][2] = {{"b.png", "2.50 MB"}, {"c.txt", "999 B"}, {"a.pdf", "1.0 KB"}};
        for (const auto& row : rows) {
            wxListItem item;
            item.SetId(list_->GetItemCount());
            item.SetText(row[0]);
            item.SetData(static_cast<long>(list_->GetItemCount() + 100));  // 100, 101, 102
            const long at = list_->InsertItem(item);
            list_->SetItem(at, 1, row[1]);
        }
    }
    void TearDown() override { frame_->Destroy(); }

    void ClickHeading(int column) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, list_->GetId());
        click.SetEventObject(list_);
        click.SetColumn(column);
        list_->GetEventHandler()->ProcessEvent(click);
    }

    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (long row = 0; row < list_->GetItemCount(); ++row) {
            texts.push_back(list_->GetItemText(row, column).utf8_string());
        }
        return texts;
    }

    wxFrame* frame_ = nullptr;
    SortListCtrl* list_ = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(SortListCtrlTest, HeadingClicksSortAscendingThenReverse) {
    ClickHeading(1);
    EXPECT_EQ(Column(1), (Texts{"999 B", "1.0 KB", "2.50 MB"}));
    EXPECT_TRUE(list_->SortAscending());
    ClickHeading(1);
    EXPECT_EQ(Column(1), (Texts{"2.50 MB", "1.0 KB", "999 B"}));
    EXPECT_FALSE(list_->SortAscending());
    // Another column starts ascending, whatever the last direction was.
    ClickHeading(0);
    EXPECT_EQ(Column(0), (Texts{"a.pdf", "b.png", "c.txt"}));
    EXPECT_EQ(list_->SortColumn(), 0);
    EXPECT_TRUE(list_->SortAscending());
}

TEST_F(SortListCtrlTest, RowValuesAndSelectionFollowTheirRows) {
    list_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // b.png
    list_->Sort(1, true);
    ASSERT_EQ(Column(0), (Texts{"c.txt", "a.pdf", "b.png"}));
    EXPECT_EQ(list_->GetItemData(0), 101u);
    EXPECT_EQ(list_->GetItemData(1), 102u);
    EXPECT_EQ(list_->GetItemData(2), 100u);
    EXPECT_EQ(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
    EXPECT_EQ(list_->GetSelectedItemCount(), 1);

    // A value set through a whole item goes into the row's record, which the sort still finds.
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_DATA | wxLIST_MASK_TEXT);
    item.SetText("d.doc");
    item.SetData(static_cast<long>(555));
    ASSERT_TRUE(list_->SetItem(item));
    EXPECT_EQ(list_->GetItemData(1), 555u);
    list_->Sort(1, true);
    EXPECT_EQ(Column(0), (Texts{"c.txt", "d.doc", "b.png"}));
    EXPECT_EQ(list_->GetItemData(1), 555u);

    // Deleting the selected row leaves no selection behind.
    ASSERT_TRUE(list_->DeleteItem(2));
    EXPECT_EQ(list_->GetSelectedItemCount(), 0);
    EXPECT_EQ(list_->GetItemData(1), 555u);
    list_->Sort(0, false);
    EXPECT_EQ(Column(0), (Texts{"d.doc", "c.txt"}));
    EXPECT_EQ(list_->GetItemData(0), 555u);
    ASSERT_TRUE(list_->DeleteAllItems());
    EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(SortListCtrlTest, EqualCellsKeepTheirOrderAndHighColumnsSortAsText) {
    list_->DeleteAllItems();
    for (const char* size : {"1 KB", "1024", "0.5 KB", "1024 B"}) {
        const long row = list_->InsertItem(list_->GetItemCount(), size);
        list_->SetItem(row, 1, size);
    }
    list_->Sort(1, true);
    EXPECT_EQ(Column(1), (Texts{"0.5 KB", "1 KB", "1024", "1024 B"}));
    list_->SetColumnType(100, SortType::Number);  // ignored
    EXPECT_EQ(list_->ColumnType(100), SortType::Text);
}

TEST(SortListCtrlXrc, SubclassAttributeCreatesTheSortingList) {
    test::TempDir dir;
    const std::string path = dir.Write("list.xrc", R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="panel">
    <object class="wxListCtrl" name="1009" subclass="SortListCtrl">
      <style>wxLC_REPORT</style>
    </object>
  </object>
</resource>)");
    wxXmlResource resources;
    resources.InitAllHandlers();
    ASSERT_TRUE(resources.Load(path));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "xrc");
    wxPanel* panel = resources.LoadPanel(frame, "panel");
    ASSERT_NE(panel, nullptr);
    auto* list = wxDynamicCast(panel->FindWindow(1009), SortListCtrl);
    ASSERT_NE(list, nullptr);
    list->AppendColumn("Name");
    list->InsertItem(0, "z");
    list->InsertItem(1, "y");
    list->SortByClick(0);
    EXPECT_EQ(list->GetItemText(0), "y");
    frame->Destroy();
}

}  // namespace
}  // namespace quillpost
