#include "app/ui/check_page.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <optional>

#include "app/ui/composer_dialog.h"
#include "app/ui/write_message_file.h"
#include "mime/merged_message.h"
#include "mime/preflight.h"
#include "platform/path.h"
#include "recipients/merge_check.h"

namespace quillpost {
namespace {

constexpr char kCaption[] = "Quillpost";

}  // namespace

CheckReportDialog::CheckReportDialog(wxWindow* parent, const std::string& report, bool missingFiles)
    : wxDialog(parent, wxID_ANY, "Check", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      report_(report) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticText(this, wxID_ANY,
                         missingFiles ? "Some files the page refers to are missing; the message will not show them."
                                      : "Every local file the page refers to is in the message."),
        0, wxALL, 8);
    auto* text = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(report), wxDefaultPosition,
                                FromDIP(wxSize(640, 320)), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    text->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    sizer->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(new wxButton(this, wxID_OK, "Close"), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_OK);
}

void RunCheckPage(ComposerDialog& composer) {
    composer.CopyControlsToFields();
    const MessageFields& fields = composer.Fields();
    if (fields.mailType != MailType::Html) {
        wxMessageBox("Check reads an HTML page; a plain-text message embeds nothing.", kCaption,
                     wxOK | wxICON_INFORMATION, &composer);
        return;
    }
    if (fields.sourceFile.empty()) {
        wxMessageBox("Please choose a HTML file.", kCaption, wxOK | wxICON_WARNING, &composer);
        if (wxWindow* source = composer.FindWindow(kIdSourceFile)) source->SetFocus();
        return;
    }
    const MessageDraft draft = ComposerDraft(fields, composer.Options(), composer.AttachmentPaths());
    const Result<PreflightReport, MessageFailureCause> report = [&] {
        wxBusyCursor wait;
        return CheckPage(draft);
    }();
    if (!report) {
        wxMessageBox(wxString::FromUTF8(report.error().text), kCaption, wxOK | wxICON_WARNING, &composer);
        return;
    }
    std::string text = FormatPreflightReport(*report);
    if (const std::string& listPath = composer.Options().mergeList; !listPath.empty()) {
        wxBusyCursor wait;
        const Result<MergeList> loaded = LoadMergeList(listPath);
        const Result<MergedMessage, MessageFailureCause> merged = MergedMessage::Prepare(draft);
        text.push_back('\n');
        if (!loaded) text.append(loaded.error().text).push_back('\n');
        else if (merged) text.append(FormatMergeReport(*merged, *loaded, FileNamePart(listPath)));
    }
    CheckReportDialog dialog(&composer, text, report->MissingLocalFile());
    dialog.ShowModal();
}

}  // namespace quillpost
