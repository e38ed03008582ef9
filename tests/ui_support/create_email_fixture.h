#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "tests/ui_support/composer_fixture.h"
#include "tests/ui_support/expect_dialog.h"
#include "tests/support/temp_dir.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::test {

// The composer as the program runs it; drops are handed in as the window's
// drop handler passes them on, so tests need not move the shared pointer.
class DropTestComposer : public ComposerDialog {
public:
    using ComposerDialog::ComposerDialog;
    using ComposerDialog::OnDropFiles;
};

// The real composer, with every command as the program runs it, over a
// settings file in a temporary folder and a shell that records its effects.
class CreateEmailTest : public ::testing::Test {
protected:
    CreateEmailTest();
    ~CreateEmailTest() override;

    DropTestComposer& Open();
    SettingsStore Store() const;

    // A command as its button, popup item or key sends it.
    void Click(int id);
    void Menu(int command);
    void SetText(int id, const std::string& text);
    SortListCtrl& List();
    std::vector<std::string> Column(int column);
    void Select(std::initializer_list<long> rows);

    TempDir folder_;
    RecordingShell shell_;
    std::unique_ptr<SettingsStore> store_;
    DropTestComposer* composer_ = nullptr;
};

// Answers a file dialog: notes its wildcard and style, then confirms the path
// (or cancels when it is empty).
class AnswerFileDialog : public wxExpectModalBase<wxFileDialog, AnswerFileDialog> {
public:
    AnswerFileDialog(std::string path, std::string* wildcard = nullptr, long* style = nullptr)
        : path_(std::move(path)), wildcard_(wildcard), style_(style) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    std::string path_;
    std::string* wildcard_;
    long* style_;
};

// Answers a message box with a button after noting its text and icon.
class AnswerMessageBox : public wxExpectModalBase<wxMessageDialog, AnswerMessageBox> {
public:
    AnswerMessageBox(int answer, std::string* message, long* style = nullptr)
        : answer_(answer), message_(message), style_(style) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    int answer_;
    std::string* message_;
    long* style_;
};

}  // namespace quillpost::test
