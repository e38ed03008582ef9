#pragma once

#include <string>

#include <wx/dialog.h>

namespace quillpost {

class ComposerDialog;

// The pre-flight report of the composer's page in a window of its own.
class CheckReportDialog : public wxDialog {
public:
    CheckReportDialog(wxWindow* parent, const std::string& report, bool missingFiles);
    const std::string& Report() const { return report_; }

private:
    std::string report_;
};

// The Check command: the report of what the message of the composer's page
// will hold (every reference, the charset, the size), before it is sent.
void RunCheckPage(ComposerDialog& composer);

}  // namespace quillpost
