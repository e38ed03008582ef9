#pragma once

#include <wx/dialog.h>

#include "shell/shell_actions.h"

namespace quillpost {

class LinkLabel;
class ProgramSettings;

// The About window: name, version and build, the maker's notice, the links to
// the home page and to support, and the update check and recommendation
// buttons. Built from window template 100; run modally, closed by OK or Escape.
class AboutDialog : public wxDialog {
public:
    enum Id : int { kIdTellAFriend = 1054, kIdCheckUpdates = 1055, kIdFeedbackLink = 1052, kIdHomepageLink = 1081 };

    AboutDialog(wxWindow* parent, ShellActions& shell, const ProgramSettings& settings);

    LinkLabel* Link(int id) const;

private:
    void OpenUnderWaitCursor(const std::string& target);

    ShellActions& shell_;
};

}  // namespace quillpost
