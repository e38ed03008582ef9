#include <gtest/gtest.h>

#include "tests/ui_support/wx_test.h"

// The window test harness itself: expected boxes are answered, unexpected ones fail.
TEST(WindowTestHarness, AnswersAnExpectedMessageBox) {
    int answer = 0;
    wxTEST_DIALOG(answer = wxMessageBox("Replace it?", "Quillpost", wxYES_NO), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_EQ(answer, wxNO);
}

TEST(WindowTestHarness, UnexpectedMessageBoxFails) {
    // The hook works while it is in scope and expects nothing here, so the box throws instead of
    // waiting for a user.
    QuillpostTestingModalHook hook(__FILE__, __LINE__, __func__);
    EXPECT_THROW(wxMessageBox("Surprise", "Quillpost"), quillpost::test::TestDialogFailure);
}

TEST(WindowTestHarness, MissingExpectedDialogFails) {
    EXPECT_THROW(wxTEST_DIALOG((void)0, wxExpectModal<wxMessageDialog>(wxOK)), quillpost::test::TestDialogFailure);
}
