#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "app/ui/composer_dialog.h"
#include "shell/shell_actions.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_support/wx_test.h"

namespace quillpost::test {

// Every shell effect, in order, as "open <target> normal|maximized",
// "select <path>", "help normal|maximized" and "close help".
class RecordingShell : public ShellActions {
public:
    int OpenWithShell(const std::string& target, ShowMode mode) override;
    void SelectInExplorer(const std::string& path) override;
    bool ShowHelp(ShowMode mode) override;
    void CloseHelp() override;

    std::vector<std::string> effects;
    // What every open reports.
    int openResult = kShellStarted;
    // Whether the wait cursor was on, for each effect.
    std::vector<bool> busy;
};

// One item of a popup as it was about to be shown.
struct ShownItem {
    int id;
    std::string label;
    bool enabled;
};

struct ShownPopup {
    std::vector<ShownItem> items;  // separators left out
    wxPoint position;              // in the composer's client area
};

// The composer with its popups and the commands of later work recorded.
class RecordingComposer : public ComposerDialog {
public:
    using ComposerDialog::ComposerDialog;

    std::vector<ShownPopup> popups;
    std::vector<int> commands;

protected:
    void RunPopup(wxMenu& menu, const wxPoint& position) override;
    void OnOptions() override { commands.push_back(kIdOptions); }
    void OnAddAttachments() override { commands.push_back(kIdAddAttachments); }
};

// A composer over a settings file in a temporary folder.
class ComposerTest : public ::testing::Test {
protected:
    ComposerTest();
    ~ComposerTest() override;

    // Opens a composer over the stored settings, shown and settled.
    RecordingComposer& Open();
    // Closes it as the title bar's close button does and waits until it is gone.
    void CloseComposer();
    SettingsStore Store() const;
    MessageFields StoredFields() const;

    template <typename T>
    T* Control(int id) {
        T* control = wxDynamicCast(composer_->FindWindow(id), T);
        if (!control) throw std::runtime_error("no control " + std::to_string(id));
        return control;
    }
    void Click(int id);
    // The text of an edit, native or recipient field.
    std::string TextOf(int id);
    void SetText(int id, const std::string& text);
    void ClickRadio(int id);

    TempDir folder_;
    RecordingShell shell_;
    std::unique_ptr<SettingsStore> store_;
    RecordingComposer* composer_ = nullptr;
};

}  // namespace quillpost::test
