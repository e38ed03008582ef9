#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>

#include "options/option_settings.h"
#include "recipients/merge_list.h"

class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

namespace quillpost {

class ComposerDialog;

// The Mail merge window: the list whose rows each get a message of their own
// (its columns and first rows shown, its fields checked against the page),
// the suppression list and what adds to it, the rate, and the bulk-mail
// headers that every send carries. OK keeps what it shows in the option set.
class MailMergeDialog : public wxDialog {
public:
    MailMergeDialog(wxWindow* parent, const MailOptions& options, std::vector<std::string> messageFields);

    // Reads the list at the path and shows it; the path field takes it.
    void ShowList(const std::string& path);
    // The option set with what the window holds, kept as Chosen; nothing
    // (after saying why) when something in it cannot be used.
    std::optional<MailOptions> Result();
    // The option set as OK left it.
    const MailOptions& Chosen() const { return options_; }
    // What the summary line says (for tests).
    std::string SummaryText() const;

private:
    void Browse(wxTextCtrl* field, const std::string& title);
    void AddToSuppression(std::vector<std::string> addresses);
    void AddFromFile();
    void AddAddress();

    MailOptions options_;
    std::vector<std::string> messageFields_;
    std::optional<MergeList> list_;
    std::string listError_;
    wxTextCtrl* listPath_ = nullptr;
    wxListCtrl* preview_ = nullptr;
    wxStaticText* summary_ = nullptr;
    wxTextCtrl* suppressionPath_ = nullptr;
};

// The fields the composer's message uses (subject, page or text), each once;
// empty when the page cannot be read.
std::vector<std::string> ComposerMergeFields(ComposerDialog& composer);

// The "Mail merge..." command of the More popup.
void RunMailMerge(ComposerDialog& composer);

}  // namespace quillpost
