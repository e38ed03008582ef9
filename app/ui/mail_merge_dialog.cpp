#include "app/ui/mail_merge_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "app/ui/composer_dialog.h"
#include "app/ui/write_message_file.h"
#include "delivery/suppression_list.h"
#include "mime/merged_message.h"
#include "options/bulk_settings.h"
#include "options/ui/setting_binding.h"
#include "recipients/merge_check.h"
#include "recipients/merge_selection.h"
#include "shell/ui/file_dialog.h"

namespace quillpost {
namespace {

constexpr char kCaption[] = "Quillpost";
constexpr long kPreviewRows = 5;

wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }
std::string Text(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

wxTextCtrl* AddField(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label, long style = 0) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto* field = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
    field->SetName(wxString(label).BeforeFirst(':'));
    grid->Add(field, 1, wxEXPAND);
    return field;
}

}  // namespace

MailMergeDialog::MailMergeDialog(wxWindow* parent, const MailOptions& options, std::vector<std::string> messageFields)
    : wxDialog(parent, wxID_ANY, "Mail Merge", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      options_(options),
      messageFields_(std::move(messageFields)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "With a merge list, Send Email sends every row a message of its own: To names that "
                                "recipient alone, and {{field}} in the subject and the page is filled from the row. "
                                "The To, Cc and Bcc fields are not used then."),
               0, wxALL | wxEXPAND, 8);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(new wxStaticText(this, wxID_ANY, "Merge list:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    listPath_ =
        new wxTextCtrl(this, kIdMergeListPath, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    listPath_->SetName("Merge list");
    listRow->Add(listPath_, 1, wxEXPAND | wxRIGHT, 6);
    listRow->Add(new wxButton(this, kIdMergeBrowse, "Browse..."), 0);
    listRow->Add(new wxButton(this, kIdMergeStop, "No list"), 0, wxLEFT, 6);
    sizer->Add(listRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    preview_ = new wxListCtrl(this, kIdMergePreview, wxDefaultPosition, FromDIP(wxSize(620, 130)),
                              wxLC_REPORT | wxLC_SINGLE_SEL);
    preview_->SetName("First rows of the list");
    sizer->Add(preview_, 1, wxEXPAND | wxALL, 8);
    summary_ = new wxStaticText(this, kIdMergeSummary, "");
    sizer->Add(summary_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    wxTextCtrl* unsubscribeUrl = AddField(this, grid, kIdUnsubscribeUrl, "Unsubscribe URL:");
    unsubscribeUrl->SetHint("https://example.org/unsubscribe?e={{email}}");
    AddField(this, grid, kIdUnsubscribeMailto, "Unsubscribe address:");
    wxTextCtrl* listId = AddField(this, grid, kIdListId, "List-Id:");
    listId->SetHint("News <news.example.org>");
    AddField(this, grid, kIdReplyTo, "Reply-To:");
    wxTextCtrl* extraHeaders = AddField(this, grid, kIdExtraHeaders, "Other headers:", wxTE_MULTILINE);
    extraHeaders->SetHint("Name: value, one a line");
    suppressionPath_ = AddField(this, grid, kIdSuppressionPath, "Suppression list:");
    wxTextCtrl* rate = AddField(this, grid, kIdMergeRate, "At most:");
    rate->SetHint("100/hour (messages per minute, hour or day)");
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* suppressionRow = new wxBoxSizer(wxHORIZONTAL);
    suppressionRow->Add(new wxButton(this, kIdSuppressionBrowse, "Choose list..."), 0, wxRIGHT, 6);
    suppressionRow->Add(new wxButton(this, kIdSuppressionAddFile, "Add from file..."), 0, wxRIGHT, 6);
    suppressionRow->Add(new wxButton(this, kIdSuppressionAddAddress, "Add address..."), 0);
    sizer->Add(suppressionRow, 0, wxALIGN_RIGHT | wxALL, 8);

    auto* precedenceBulk = new wxCheckBox(this, kIdPrecedenceBulk, "Precedence: bulk (absence notices stay quiet)");
    auto* autoSubmitted = new wxCheckBox(this, kIdAutoSubmitted, "Auto-Submitted: auto-generated");
    sizer->Add(precedenceBulk, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(autoSubmitted, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    wxASSERT_MSG(HasEveryControl<MailOptions>(kOptionSettings, kMailMergeWindow, *this), "Mail merge lacks a control");
    TransferSettingsToWindow<MailOptions>(kOptionSettings, kMailMergeWindow, options, *this);
    SetSizerAndFit(sizer);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(listPath_, "Choose a merge list"); }, kIdMergeBrowse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowList({}); }, kIdMergeStop);
    Bind(
        wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ShowList(Text(listPath_)); }, kIdMergeListPath);
    listPath_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        if (Text(listPath_) != options_.mergeList || (!list_ && listError_.empty())) ShowList(Text(listPath_));
        event.Skip();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(suppressionPath_, "Choose a suppression list"); },
        kIdSuppressionBrowse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { AddFromFile(); }, kIdSuppressionAddFile);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { AddAddress(); }, kIdSuppressionAddAddress);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            if (Result()) event.Skip();
        },
        wxID_OK);
    ShowList(options.mergeList);
}

void MailMergeDialog::ShowList(const std::string& path) {
    options_.mergeList = path;
    listPath_->ChangeValue(Utf8(path));
    list_.reset();
    listError_.clear();
    preview_->ClearAll();
    if (!path.empty()) {
        wxBusyCursor wait;
        quillpost::Result<MergeList> loaded = LoadMergeList(path);
        if (loaded) list_ = std::move(*loaded);
        else listError_ = loaded.error().text;
    }
    if (list_) {
        for (std::size_t i = 0; i < list_->columns.size(); ++i)
            preview_->AppendColumn(Utf8(list_->columns[i]), wxLIST_FORMAT_LEFT, FromDIP(120));
        const long shown = std::min<long>(kPreviewRows, static_cast<long>(list_->rows.size()));
        for (long row = 0; row < shown; ++row) {
            const MergeRow& values = list_->rows[static_cast<std::size_t>(row)];
            preview_->InsertItem(row, values.values.empty() ? wxString() : Utf8(values.values[0]));
            for (std::size_t column = 1; column < values.values.size(); ++column)
                preview_->SetItem(row, static_cast<long>(column), Utf8(values.values[column]));
        }
    }
    summary_->SetLabel(Utf8(SummaryText()));
    summary_->Wrap(FromDIP(620));
    Layout();
}

std::string MailMergeDialog::SummaryText() const {
    if (options_.mergeList.empty()) return "No merge list: Send Email sends one message to the fields' recipients.";
    if (!list_) return listError_;
    std::vector<std::string> fields = messageFields_;
    for (std::string& name : BulkHeaderFieldNames(BulkHeadersOf(options_)))
        if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.push_back(std::move(name));
    const MergeCheck check = CheckMerge(fields, *list_);
    std::string text = std::to_string(check.rows) + (check.rows == 1 ? " recipient" : " recipients");
    if (!check.problems.empty()) {
        text += "; " + std::to_string(check.problems.size()) + " left out (line " +
                std::to_string(check.problems.front().line) + ": " + check.problems.front().text +
                (check.problems.size() > 1 ? "; and more)" : ")");
    }
    text += ". " + (fields.empty() ? std::string("The message uses no fields.") : FormatMergeFields(fields));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!check.CanStart()) text += "\n" + check.unknownFieldsText;
    return text;
}

std::optional<MailOptions> MailMergeDialog::Result() {
    MailOptions result = options_;
    TransferSettingsFromWindow<MailOptions>(kOptionSettings, kMailMergeWindow, result, *this);
    const auto refuse = [this](const std::string& text) {
        wxMessageBox(Utf8(text), kCaption, wxOK | wxICON_WARNING, this);
        return std::nullopt;
    };
    if (const quillpost::Result<void> checked = CheckBulkSettings(result); !checked)
        return refuse(checked.error().text);
    if (result.mergeList != options_.mergeList || (!result.mergeList.empty() && !list_)) ShowList(result.mergeList);
    if (!result.mergeList.empty()) {
        if (!list_) return refuse(listError_);
        std::vector<std::string> fields = messageFields_;
        for (std::string& name : BulkHeaderFieldNames(BulkHeadersOf(result))) fields.push_back(std::move(name));
        if (std::string unknown = UnknownMergeFieldsText(fields, list_->FieldNames()); !unknown.empty())
            return refuse(unknown);
    }
    options_ = result;
    return result;
}

void MailMergeDialog::Browse(wxTextCtrl* field, const std::string& title) {
    std::string path = Text(field);
    FileDialogPlace place;
    place.title = title;
    if (!FileDialog(this, {{"Lists (*.csv;*.txt;*.vcf)", "*.csv;*.txt;*.vcf"}, {"All Files (*.*)", "*.*"}},
                    wxFD_OPEN | (field == listPath_ ? wxFD_FILE_MUST_EXIST : 0), path, {}, place))
        return;
    if (field == listPath_) ShowList(path);
    else field->ChangeValue(Utf8(path));
}

void MailMergeDialog::AddToSuppression(std::vector<std::string> addresses) {
    const std::string list = Text(suppressionPath_);
    if (list.empty()) {
        wxMessageBox("Please choose the suppression list first.", kCaption, wxOK | wxICON_WARNING, this);
        return;
    }
    const quillpost::Result<SuppressionAddition> added = AddToSuppressionList(list, addresses);
    if (!added) {
        wxMessageBox(Utf8(added.error().text), kCaption, wxOK | wxICON_WARNING, this);
        return;
    }
    const SuppressionAddition& result = *added;
    std::string text = std::to_string(result.added) + (result.added == 1 ? " address" : " addresses") +
                       " added to the suppression list, " + std::to_string(result.alreadyListed) + " already on it.";
    if (!result.invalid.empty())
        text += "\n\nNot an address, not added: " + result.invalid.front() +
                (result.invalid.size() > 1 ? " and " + std::to_string(result.invalid.size() - 1) + " more" : "") + ".";
    wxMessageBox(Utf8(text), kCaption, wxOK | wxICON_INFORMATION, this);
}

void MailMergeDialog::AddFromFile() {
    std::string path;
    FileDialogPlace place;
    place.title = "Add the addresses of a file to the suppression list";
    if (!FileDialog(this, {{"Lists (*.csv;*.txt)", "*.csv;*.txt"}, {"All Files (*.*)", "*.*"}},
                    wxFD_OPEN | wxFD_FILE_MUST_EXIST, path, {}, place))
        return;
    quillpost::Result<std::vector<std::string>> addresses = ReadSuppressionAddresses(path);
    if (!addresses) {
        wxMessageBox(Utf8(addresses.error().text), kCaption, wxOK | wxICON_WARNING, this);
        return;
    }
    AddToSuppression(std::move(*addresses));
}

void MailMergeDialog::AddAddress() {
    const wxString address =
        wxGetTextFromUser("The address never to send to:", "Add to the suppression list", wxString(), this);
    if (!address.empty()) AddToSuppression({address.utf8_string()});
}

std::vector<std::string> ComposerMergeFields(ComposerDialog& composer) {
    const MessageFields& fields = composer.Fields();
    MessageDraft draft = ComposerDraft(fields, composer.Options(), {});
    draft.bulkHeaders = {};
    const Result<MergedMessage, MessageFailureCause> message = MergedMessage::Prepare(draft);
    return message ? message->FieldNames() : std::vector<std::string>{};
}

void RunMailMerge(ComposerDialog& composer) {
    composer.CopyControlsToFields();
    std::vector<std::string> fields;
    if (!composer.Fields().sourceFile.empty()) {
        wxBusyCursor wait;
        fields = ComposerMergeFields(composer);
    }
    MailMergeDialog dialog(&composer, composer.Options(), std::move(fields));
    if (dialog.ShowModal() != wxID_OK) return;
    composer.Options() = dialog.Chosen();
    composer.Saver().Save(SettingsStore::kOptionGroup, composer.Fields(), composer.Options());
    composer.ShowMergeMode();
}

}  // namespace quillpost
