#include "app/ui/composer_dialog.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/wx.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <ctime>

#include "app/data_folder.h"
#include "app/file_dialog_defaults.h"
#include "app/ui/attachments.h"
#include "app/ui/check_page.h"
#include "app/ui/mail_merge_dialog.h"
#include "platform/path.h"
#include "app/ui/create_email.h"
#include "app/ui/recipient_commands.h"
#include "app/ui/send_email.h"
#include "app/ui/window_resources.h"
#include "platform/program_settings.h"
#include "recipients/merge_recipients.h"
#include "shell/links.h"
#include "recipients/ui/address_book_dialog.h"
#include "shell/ui/file_dialog.h"
#include "app/ui/options_command.h"
#include "widgets/ui/about_dialog.h"
#include "widgets/ui/native_controls.h"
#include "widgets/ui/program_icon.h"
#include "widgets/ui/recipient_edit.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost {
namespace {

constexpr char kComposerTemplate[] = "102";
constexpr char kComposerMenu[] = "129";
constexpr char kHtmlSourceLabel[] = "HTML F&ile:";
constexpr char kTextSourceLabel[] = "Text F&ile:";

// The key table: these keys run their commands wherever the focus is.
struct KeyBinding {
    int keyCode;
    int command;
};
constexpr KeyBinding kComposerKeys[] = {
    {WXK_F5, kIdOptions},
    {WXK_INSERT, kIdAddAttachments},
    {WXK_F1, kIdHelp},  // the "_MORE_" popup names F1 beside its Help item
};

// The menu images, by the command they belong to.
struct CommandImage {
    int command;
    const char* art;
};
constexpr CommandImage kMenuImages[] = {
    {kIdOpenAttachment, "document-open"},
    {kIdBrowseAttachment, "system-file-manager"},
    {kIdAddAttachments, "list-add"},
    {kIdRemoveAttachments, "list-remove"},
    {kIdRemoveAllAttachments, "edit-clear-all"},
    {kIdHelp, "help-browser"},
    {kIdCheckPage, "edit-find"},
    {kIdMailMerge, "x-office-address-book"},
    {kIdHomepage, "go-home"},
    {kIdTellAFriend, "mail-forward"},
    {kIdFeedback, "mail-message-new"},
    {kIdCheckForUpdates, "software-update-available"},
    {kIdAbout, "help-about"},
    {kIdOptions, "preferences-system"},
};

// The pictures of the four icon buttons.
constexpr CommandImage kButtonImages[] = {
    {kIdAddressBook, "x-office-address-book"},
    {kIdLoadRecipients, "document-open"},
    {kIdRemoveRecipientsPopup, "edit-delete"},
    {kIdSaveRecipientsPopup, "document-save"},
};

// The texts have a second use: NameControlsForAssistiveTechnology reads them back from the
// controls to name the picture buttons. A picture button without a tip here would get an empty
// name.
struct Tip {
    int id;
    const char* text;
};
constexpr Tip kTooltips[] = {
    {kIdBrowseSource, "Choose a HTML or Text file"},
    {kIdOpenSource, "Open HTML or Text file"},
    {kIdSendEmail, "Create email and then send to all recipients"},
    {kIdCreateEmail, "Create email file (*.eml)"},
    {kIdAddAttachments, "Add attachments to list"},
    {kIdRemoveAttachments, "Remove attachments from list"},
    {kIdAddressBook, "Import recipients from an address book (vCard file)"},
    {kIdLoadRecipients, "Import recipients from a file"},
    {kIdRemoveRecipientsPopup, "Remove recipients from To, Cc, Bcc, or all"},
    {kIdSaveRecipientsPopup, "Save recipients to a file"},
};

// Every command the window carries; an item of another id would be disabled.
constexpr int kHandledCommands[] = {
    kIdHtmlMode,
    kIdTextMode,
    kIdBrowseSource,
    kIdOpenSource,
    kIdAddAttachments,
    kIdRemoveAttachments,
    kIdOpenAttachment,
    kIdBrowseAttachment,
    kIdRemoveAllAttachments,
    kIdCreateEmail,
    kIdSendEmail,
    kIdOptions,
    kIdHelpPopup,
    kIdHelp,
    kIdTellAFriend,
    kIdFeedback,
    kIdHomepage,
    kIdCheckForUpdates,
    kIdAbout,
    kIdAddressBook,
    kIdLoadRecipients,
    kIdRemoveRecipientsPopup,
    kIdSaveRecipientsPopup,
    kIdRemoveTo,
    kIdRemoveCc,
    kIdRemoveBcc,
    kIdRemoveAllRecipients,
    kIdSaveTo,
    kIdSaveCc,
    kIdSaveBcc,
    kIdSaveAllRecipients,
    kIdCheckPage,
    kIdMailMerge,
};

// Bytes that are not valid UTF-8 come back as an empty string, so such a value shows as blank.
wxString Text(const std::string& text) { return wxString::FromUTF8(text); }

std::string Bytes(const wxString& text) { return text.utf8_string(); }

// What a label names for assistive technology: its text without the mnemonic,
// the closing colon and the asterisk that points at the address hint.
std::string AccessibleNameOf(const wxString& label) {
    // "HTML F&ile:" first loses its mnemonic mark and then the colon, which leaves "HTML File".
    // The loop takes blanks, colons and asterisks in whatever order they stand at the end.
    std::string name = wxControl::RemoveMnemonics(label).utf8_string();
    while (!name.empty() && (name.back() == ' ' || name.back() == '*' || name.back() == ':')) name.pop_back();
    return name;
}

// Each label names the field after it in the template, and the picture buttons
// are named by their tooltips, so that a screen reader can say what each is.
void NameControlsForAssistiveTechnology(wxWindow& window) {
    const wxWindowList& children = window.GetChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        wxWindow* child = *it;
        if (auto* button = wxDynamicCast(child, wxBitmapButton); button && button->GetLabel().empty()) {
            SetAccessibleName(*button, button->GetToolTipText().utf8_string());
            continue;
        }
        auto* label = wxDynamicCast(child, wxStaticText);
        // This relies on the order of the controls in the template: a label names the window right
        // after it and no other. If that window cannot take the focus, as another label cannot,
        // the label names nothing.
        auto next = std::next(it);
        if (!label || next == children.end() || !(*next)->CanAcceptFocus()) continue;
        wxWindow* field = *next;
        // Controls with a text of their own (buttons, radio buttons) keep it.
        if (!wxDynamicCast(field, wxTextCtrl) && !wxDynamicCast(field, RecipientEdit) &&
            !wxDynamicCast(field, wxListCtrl)) {
            continue;
        }
        const std::string name = AccessibleNameOf(label->GetLabel());
        if (name.empty()) continue;
        if (auto* recipients = wxDynamicCast(field, RecipientEdit)) {
            recipients->SetAccessibleName(name);
        } else {
            SetAccessibleName(*field, name);
        }
        // A list draws its rows in a window of its own, which takes the focus.
        for (wxWindow* inner : field->GetChildren()) SetAccessibleName(*inner, name);
        RelateLabelToField(*label, *field);
    }
}

}  // namespace

ComposerDialog::ComposerDialog(ShellActions& shell, SettingsStore& store, const std::string& documentsFolder)
    : shell_(shell),
      store_(store),
      saver_(store),
      options_(DefaultMailOptions(BuiltInServers::Installed(), std::time(nullptr))),
      sentAddressesPath_(PrepareSentAddressesPath(documentsFolder)),
      documentsFolder_(documentsFolder) {
    store_.Load(fields_, options_);
    BuildWindow();
    sendEmail_ = std::make_unique<SendEmailCommand>(*this);
}

ComposerDialog::~ComposerDialog() {
    // An option save still waiting for the keyring is finished as the saver
    // goes; the window is off the screen by then.
    Hide();
    // The message group holds no passwords, so this save seals nothing and can run on the window's
    // own thread. It stores fields_ as OnCloseRequest left them; the controls are not read here.
    store_.Save(SettingsStore::kMessageGroup, fields_, options_);
    shell_.CloseHelp();
}

void ComposerDialog::BuildWindow() {
    LoadWindowResources();
    wxXmlResource::Get()->LoadDialog(this, nullptr, kComposerTemplate);
    // The template's size is in dialog units of its own font, known only now.
    const wxSize size = ConvertDialogToPixels(wxSize(422, 298));
    SetClientSize(size);
    SetMinClientSize(size);
    SetMaxClientSize(size);
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);

    CopyFieldsToControls();
    SetIcons(ProgramIcons());
    baseTitle_ = GetTitle();
    ShowMergeMode();

    // The attachment list: its columns and their sort types.
    if (SortListCtrl* list = AttachmentList()) attachments::SetUpColumns(*list);
    if (wxWindow* remove = FindWindow(kIdRemoveAttachments)) remove->Disable();

    std::vector<wxAcceleratorEntry> keys;
    for (const auto& key : kComposerKeys) keys.emplace_back(wxACCEL_NORMAL, key.keyCode, MenuIdOf(key.command));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));

    if (fields_.sourceFile.empty()) {
        if (wxWindow* open = FindWindow(kIdOpenSource)) open->Disable();
    }
    DragAcceptFiles(true);
    for (const int id : {kIdCc, kIdBcc, kIdTo}) {
        if (RecipientEdit* edit = RecipientField(id)) {
            edit->SetMaxLength(kRecipientFieldLimit);
            // A pasted column of addresses becomes a list, not one long invalid address.
            edit->SetLineBreakReplacement(", ");
        }
    }

    for (const auto& image : kButtonImages) {
        if (auto* button = wxDynamicCast(FindWindow(image.command), wxBitmapButton)) {
            button->SetBitmapLabel(wxArtProvider::GetBitmapBundle(image.art, wxART_BUTTON, wxSize(16, 16)));
        }
    }
    if (auto* label = wxDynamicCast(FindWindow(kIdSourceLabel), wxStaticText)) {
        label->SetLabel(fields_.mailType == MailType::Text ? kTextSourceLabel : kHtmlSourceLabel);
    }
    // The radio buttons are reached by the mouse and their mnemonics only.
    for (const int id : {kIdHtmlMode, kIdTextMode}) {
        if (wxWindow* radio = FindWindow(id)) radio->DisableFocusFromKeyboard();
    }

    for (const auto& tip : kTooltips) {
        if (wxWindow* control = FindWindow(tip.id)) control->SetToolTip(tip.text);
    }
    wxToolTip::SetDelay(300);
    wxToolTip::Enable(true);

    NameControlsForAssistiveTechnology(*this);
    BindCommands();
    RunFirstRunStep();
    if (wxWindow* source = FindWindow(kIdSourceFile)) source->SetFocus();
}

void ComposerDialog::BindCommands() {
    // Each command runs the same action from its button, its popup item and its key.
    const auto bindCommand = [this](int id, auto action) {
        Bind(
            wxEVT_BUTTON, [action](wxCommandEvent&) { action(); }, id);
        Bind(
            wxEVT_MENU, [action](wxCommandEvent&) { action(); }, MenuIdOf(id));
    };
    bindCommand(kIdBrowseSource, [this] { OnBrowseSource(); });
    bindCommand(kIdOpenSource, [this] { OnOpenSource(); });
    bindCommand(kIdAddAttachments, [this] { OnAddAttachments(); });
    bindCommand(kIdRemoveAttachments, [this] { OnRemoveAttachments(); });
    bindCommand(kIdOpenAttachment, [this] { OnOpenAttachment(); });
    bindCommand(kIdBrowseAttachment, [this] { OnBrowseAttachment(); });
    bindCommand(kIdRemoveAllAttachments, [this] { OnRemoveAllAttachments(); });
    bindCommand(kIdCreateEmail, [this] { OnCreateEmail(); });
    bindCommand(kIdSendEmail, [this] { OnSendEmail(); });
    bindCommand(kIdOptions, [this] { OnOptions(); });
    bindCommand(kIdHelpPopup, [this] {
        const wxWindow* button = FindWindow(kIdHelpPopup);
        const wxRect rect = button->GetRect();
        ShowPopupAt(ComposerPopup::More, wxPoint(rect.GetRight() + 1, rect.GetTop()));
    });
    bindCommand(kIdHelp, [this] { OnHelp(); });
    bindCommand(kIdCheckPage, [this] { RunCheckPage(*this); });
    bindCommand(kIdMailMerge, [this] { RunMailMerge(*this); });
    for (const int id : {kIdTellAFriend, kIdFeedback, kIdHomepage, kIdCheckForUpdates}) {
        bindCommand(id, [this, id] { OnLink(id); });
    }
    bindCommand(kIdAbout, [this] { OnAbout(); });
    bindCommand(kIdAddressBook, [this] { OnAddressBook(); });
    bindCommand(kIdLoadRecipients, [this] { OnLoadRecipients(); });
    bindCommand(kIdRemoveRecipientsPopup, [this] {
        const wxRect rect = FindWindow(kIdRemoveRecipientsPopup)->GetRect();
        ShowPopupAt(ComposerPopup::RemoveRecipients, wxPoint(rect.GetRight() + 1, rect.GetTop()));
    });
    bindCommand(kIdSaveRecipientsPopup, [this] {
        const wxRect rect = FindWindow(kIdSaveRecipientsPopup)->GetRect();
        ShowPopupAt(ComposerPopup::SaveRecipients, wxPoint(rect.GetRight() + 1, rect.GetTop()));
    });
    for (int id = kIdRemoveTo; id <= kIdRemoveAllRecipients; ++id) {
        bindCommand(id, [this, id] { OnRemoveRecipients(id); });
    }
    for (int id = kIdSaveTo; id <= kIdSaveAllRecipients; ++id) {
        bindCommand(id, [this, id] { OnSaveRecipients(id); });
    }

    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SwitchMode(MailType::Html); }, kIdHtmlMode);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SwitchMode(MailType::Text); }, kIdTextMode);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent& event) {
            if (wxWindow* open = FindWindow(kIdOpenSource)) open->Enable(!event.GetString().empty());
        },
        kIdSourceFile);
    Bind(
        wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateRemoveButton(); }, kIdAttachmentList);
    Bind(
        wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateRemoveButton(); }, kIdAttachmentList);
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnOpenAttachment(); }, kIdAttachmentList);
    Bind(wxEVT_CONTEXT_MENU, &ComposerDialog::OnContextMenu, this);
    Bind(wxEVT_DROP_FILES, &ComposerDialog::OnDropFilesEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &ComposerDialog::OnCloseRequest, this);
    Bind(wxEVT_CHAR_HOOK, &ComposerDialog::OnCharHook, this);
    // Enter and Esc never close the window: the default OK and Cancel do nothing.
    for (const int id : {wxID_OK, wxID_CANCEL}) {
        Bind(
            wxEVT_BUTTON, [](wxCommandEvent&) {}, id);
    }
}

void ComposerDialog::RunFirstRunStep() {
    // TakeFirstRun clears the marker as it reads it, so a second call in the same run would
    // normally find nothing to do. The two seconds limit how long the help waits for the window to
    // appear.
    if (store_.TakeFirstRun() != 0) ShowFirstRunHelp(std::chrono::steady_clock::now() + std::chrono::seconds(2));
}

// The help opens once the window is on the screen where the window manager put
// it, so that it goes beside the window (not over it) and comes in front of it.
// The keyboard stays here: typing must not move the help's contents.
void ComposerDialog::ShowFirstRunHelp(std::chrono::steady_clock::time_point latest) {
    CallAfter([this, latest] {
        // Each try goes back through CallAfter, so the event loop gets a turn in which the window
        // can appear. latest is a fixed point in time, so retries do not extend it: with 5 ms naps
        // there are at most about 400 in two seconds. After that the help opens even if the window
        // is not on the screen.
        if (!IsShownOnScreen() && std::chrono::steady_clock::now() < latest) {
            wxMilliSleep(5);
            ShowFirstRunHelp(latest);
            return;
        }
        // The weak reference turns null if the focused control is destroyed while the help opens,
        // which the test below relies on.
        const wxWeakRef<wxWindow> focused = wxWindow::FindFocus();
        shell_.ShowHelp(ShowMode::Beside);
        Raise();
        if (focused) focused->SetFocus();
    });
}

// Null when the id is missing from the window or belongs to another kind of control, so callers
// test the result before using it.
wxTextCtrl* ComposerDialog::Edit(int id) const { return wxDynamicCast(FindWindow(id), wxTextCtrl); }

SortListCtrl* ComposerDialog::AttachmentList() const {
    return wxDynamicCast(FindWindow(kIdAttachmentList), SortListCtrl);
}

std::vector<std::string> ComposerDialog::AttachmentPaths() const {
    std::vector<std::string> paths;
    if (const SortListCtrl* list = AttachmentList()) {
        // Column 2 is the full path. The rows are read in the order shown, so a sort by the user
        // also changes the order in which the paths are handed on.
        for (long row = 0; row < list->GetItemCount(); ++row) paths.push_back(Bytes(list->GetItemText(row, 2)));
    }
    return paths;
}

RecipientEdit* ComposerDialog::RecipientField(int id) const {
    // Limits the lookup to the three recipient fields, so that SetRecipientText with another id
    // changes nothing and RecipientText gives an empty string.
    if (id != kIdTo && id != kIdCc && id != kIdBcc) return nullptr;
    return wxDynamicCast(FindWindow(id), RecipientEdit);
}

std::string ComposerDialog::RecipientText(int id) const {
    const RecipientEdit* edit = RecipientField(id);
    return edit ? edit->GetText() : std::string{};
}

void ComposerDialog::SetRecipientText(int id, const std::string& text) {
    if (RecipientEdit* edit = RecipientField(id)) edit->SetText(text);
}

void ComposerDialog::MergeRecipients(const RecipientLists& lists) {
    const RecipientFieldTexts fields{RecipientText(kIdTo), RecipientText(kIdCc), RecipientText(kIdBcc)};
    const RecipientFieldTexts additions = quillpost::MergeRecipients(fields, lists);
    const std::pair<int, const std::string*> merged[] = {
        {kIdTo, &additions.to}, {kIdCc, &additions.cc}, {kIdBcc, &additions.bcc}};
    for (const auto& [id, addition] : merged) {
        if (addition->empty()) continue;
        // Appended as an edit of the field, so that Ctrl+Z takes a merge back.
        if (RecipientEdit* edit = RecipientField(id)) edit->AppendText(Text(*addition));
    }
}

void ComposerDialog::CopyFieldsToControls() {
    if (auto* radio =
            wxDynamicCast(FindWindow(fields_.mailType == MailType::Text ? kIdTextMode : kIdHtmlMode), wxRadioButton)) {
        radio->SetValue(true);
    }
    const std::pair<int, const std::string*> edits[] = {
        {kIdSourceFile, &fields_.sourceFile}, {kIdSubject, &fields_.mailSubject}, {kIdFrom, &fields_.mailFrom}};
    for (const auto& [id, field] : edits) {
        if (wxTextCtrl* edit = Edit(id)) edit->ChangeValue(Text(*field));
    }
    const std::pair<int, const std::string*> recipients[] = {
        {kIdTo, &fields_.mailTo}, {kIdCc, &fields_.mailCc}, {kIdBcc, &fields_.mailBcc}};
    for (const auto& [id, field] : recipients) {
        if (RecipientEdit* edit = RecipientField(id)) edit->ChangeText(*field);
    }
}

void ComposerDialog::CopyControlsToFields() {
    if (auto* text = wxDynamicCast(FindWindow(kIdTextMode), wxRadioButton))
        fields_.mailType = text->GetValue() ? MailType::Text : MailType::Html;
    const std::pair<int, std::string*> edits[] = {
        {kIdSourceFile, &fields_.sourceFile}, {kIdSubject, &fields_.mailSubject}, {kIdFrom, &fields_.mailFrom}};
    for (const auto& [id, field] : edits) {
        if (const wxTextCtrl* edit = Edit(id)) *field = Bytes(edit->GetValue());
    }
    const std::pair<int, std::string*> recipients[] = {
        {kIdTo, &fields_.mailTo}, {kIdCc, &fields_.mailCc}, {kIdBcc, &fields_.mailBcc}};
    for (const auto& [id, field] : recipients) {
        if (const RecipientEdit* edit = RecipientField(id)) *field = edit->GetText();
    }
}

void ComposerDialog::ShowMergeMode() {
    const bool merge = !options_.mergeList.empty();
    wxString title = baseTitle_;
    if (merge) title += " - Mail merge: " + Text(FileNamePart(options_.mergeList)) + " (To, Cc and Bcc not used)";
    SetTitle(title);
    const wxString tip = merge ? wxString(
                                     "Mail merge: each row of the list gets its own message; this field is "
                                     "not used (More >> Mail merge... to change)")
                               : wxString();
    for (const int id : {kIdTo, kIdCc, kIdBcc})
        if (wxWindow* field = FindWindow(id)) field->SetToolTip(tip);
}

void ComposerDialog::SetResultStatus(const std::string& text) {
    auto* status = wxDynamicCast(FindWindow(kIdResultStatus), wxStaticText);
    if (!status) return;
    wxString shown = Text(text);
    wxClientDC dc(status);
    dc.SetFont(status->GetFont());
    const int width = status->GetClientSize().x;
    const size_t separator = shown.find_last_of("/\\");
    // Too long a path is shortened in its folder, so that the file name stays readable. With a
    // width of 300 and a name of 80, 220 remain, more than a third, and the folder is cut to fit
    // them. With a name of 210 just 90 remain, and the text goes to the label whole.
    if (dc.GetTextExtent(shown).x > width && separator != wxString::npos) {
        // The name starts with its separator, which is why the folder part is taken up to the
        // separator but without it.
        const wxString name = shown.Mid(separator);
        const int room = width - dc.GetTextExtent(name).x;
        // A name that leaves little room is cut in the middle by the line itself.
        if (room > width / 3) shown = wxControl::Ellipsize(shown.Left(separator), dc, wxELLIPSIZE_END, room) + name;
    }
    // SetLabelText shows an ampersand in a file name as it is, where SetLabel would take it for a
    // mnemonic mark.
    status->SetLabelText(shown);
    // The tooltip keeps the whole text. It is more than a hint: ResultStatus reads the status back
    // from it, since the label may hold a shortened path.
    status->SetToolTip(text.empty() ? wxString() : Text(text));
}

std::string ComposerDialog::ResultStatus() const {
    const auto* status = wxDynamicCast(FindWindow(kIdResultStatus), wxStaticText);
    return status ? Bytes(status->GetToolTipText()) : std::string{};
}

void ComposerDialog::UpdateRemoveButton() {
    const SortListCtrl* list = AttachmentList();
    if (wxWindow* remove = FindWindow(kIdRemoveAttachments)) remove->Enable(list && list->GetSelectedItemCount() > 0);
}

void ComposerDialog::SwitchMode(MailType mailType) {
    fields_.mailType = mailType;
    if (auto* label = wxDynamicCast(FindWindow(kIdSourceLabel), wxStaticText)) {
        label->SetLabel(mailType == MailType::Text ? kTextSourceLabel : kHtmlSourceLabel);
        if (wxWindow* source = FindWindow(kIdSourceFile)) {
            SetAccessibleName(*source, AccessibleNameOf(label->GetLabel()));
        }
    }
}

void ComposerDialog::OnBrowseSource() {
    const std::vector<FileFilter> filters =
        fields_.mailType == MailType::Html
            ? std::vector<FileFilter>{{"HTML Files (*.htm;*.html)", "*.htm;*.html"}, {"All Files (*.*)", "*.*"}}
            : std::vector<FileFilter>{{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    const FileDialogPlace place{fields_.mailType == MailType::Html ? "Choose the HTML file" : "Choose the text file",
                                DialogFolder()};
    if (!FileDialog(this, filters, wxFD_OPEN | wxFD_FILE_MUST_EXIST, path, {}, place)) return;
    wxBusyCursor wait;
    fields_.sourceFile = path;
    // SetValue, not ChangeValue: the change enables Open.
    if (wxTextCtrl* edit = Edit(kIdSourceFile)) edit->SetValue(Text(path));
}

std::string ComposerDialog::DialogFolder() const {
    const wxTextCtrl* source = Edit(kIdSourceFile);
    return DialogStartFolder(source ? Bytes(source->GetValue()) : fields_.sourceFile, documentsFolder_);
}

void ComposerDialog::OnOpenSource() {
    CopyControlsToFields();
    if (fields_.sourceFile.empty()) return;
    shell_.OpenWithShell(fields_.sourceFile, ShowMode::Normal);
}

void ComposerDialog::OnHelp() {
    wxBusyCursor wait;
    shell_.ShowHelp(ShowMode::Normal);
}

void ComposerDialog::OnLink(int id) {
    wxBusyCursor wait;
    const ProgramSettings& settings = ProgramSettings::Installed();
    std::string target;
    switch (id) {
        case kIdCheckForUpdates: target = UpdatePageLink(settings); break;
        case kIdFeedback: target = SupportMailLink(settings); break;
        case kIdHomepage: target = HomePageLink(settings); break;
        case kIdTellAFriend: target = RecommendationMailLink(settings); break;
        default: return;
    }
    shell_.OpenWithShell(target, ShowMode::Normal);
}

// Undoes MenuIdOf by trying it on each known command. A menu id that matches none is returned
// unchanged, and IsCommandEnabled then looks at it as if it were a command id.
int ComposerDialog::CommandOfMenuId(int menuId) {
    for (const int command : kHandledCommands) {
        if (MenuIdOf(command) == menuId) return command;
    }
    return menuId;
}

// The attachment commands depend on the rows and their selection; other commands are enabled if
// kHandledCommands lists them. A new command therefore needs an entry there besides its binding,
// or its menu item stays grey.
bool ComposerDialog::IsCommandEnabled(int id) const {
    const SortListCtrl* list = AttachmentList();
    const bool anySelected = list && list->GetSelectedItemCount() > 0;
    switch (id) {
        case kIdOpenAttachment:
        case kIdBrowseAttachment:
        case kIdRemoveAttachments: return anySelected;
        case kIdRemoveAllAttachments: return list && list->GetItemCount() > 0;
        default:
            for (const int handled : kHandledCommands) {
                if (handled == id) return true;
            }
            return false;
    }
}

std::unique_ptr<wxMenu> ComposerDialog::PreparedPopup(ComposerPopup popup) {
    std::unique_ptr<wxMenuBar> bar(wxXmlResource::Get()->LoadMenuBar(kComposerMenu));
    if (!bar || static_cast<size_t>(popup) >= bar->GetMenuCount()) return nullptr;
    std::unique_ptr<wxMenu> menu(bar->Remove(static_cast<size_t>(popup)));
    for (const auto& image : kMenuImages) {
        if (wxMenuItem* item = menu->FindChildItem(MenuIdOf(image.command))) {
            SetMenuItemImage(*menu, *item, wxArtProvider::GetBitmapBundle(image.art, wxART_MENU, wxSize(16, 16)));
        }
    }
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        int menuId = item->GetId();
        if (wxMenu* sub = item->GetSubMenu()) {
            if (sub->GetMenuItemCount() == 0) continue;
            menuId = sub->FindItemByPosition(0)->GetId();
        }
        item->Enable(IsCommandEnabled(CommandOfMenuId(menuId)));
    }
    return menu;
}

void ComposerDialog::ShowPopupAt(ComposerPopup popup, const wxPoint& position) {
    // PopupMenu returns once the popup is closed, so the menu lives as long as it is shown and is
    // deleted right after.
    if (std::unique_ptr<wxMenu> menu = PreparedPopup(popup)) RunPopup(*menu, position);
}

void ComposerDialog::RunPopup(wxMenu& menu, const wxPoint& position) {
    // The tooltip of the button that opened the popup would stay over it (Windows).
    wxToolTip::Enable(false);
    PopupMenu(&menu, position);
    wxToolTip::Enable(true);
}

void ComposerDialog::OnContextMenu(wxContextMenuEvent& event) {
    SortListCtrl* list = AttachmentList();
    // The list draws its rows in an inner window, from which a click arrives. Climbing the parents
    // ends either at the list or at null, and null means that the click was elsewhere and is
    // passed on.
    auto* origin = wxDynamicCast(event.GetEventObject(), wxWindow);
    while (origin && origin != list) origin = origin->GetParent();
    if (!list || !origin) {
        event.Skip();
        return;
    }
    wxPoint position = event.GetPosition();
    // The mouse position comes in screen coordinates and is converted, while the list's rectangle
    // is already in the dialog's. A list at (10, 200), 300 wide and 80 high, opens the popup at
    // (160, 240).
    if (position.x == -1 || position.y == -1) {
        // From the keyboard's menu key: the centre of the list.
        const wxRect rect = list->GetRect();
        position = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    } else {
        position = ScreenToClient(position);
    }
    ShowPopupAt(ComposerPopup::Attachments, position);
}

void ComposerDialog::OnDropFilesEvent(wxDropFilesEvent& event) {
    std::vector<std::string> paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) paths.push_back(Bytes(event.GetFiles()[i]));
    const SortListCtrl* list = AttachmentList();
    // The whole window accepts drops, so the mouse position decides what this one means. Both it
    // and the list's rectangle are in screen coordinates.
    const bool onList = list && list->GetScreenRect().Contains(wxGetMousePosition());
    OnDropFiles(paths, onList);
}

// GTK moves the focus to the control after a label whose mnemonic is typed,
// but does not find the attachment list's inner window: "Attach&ments:" is
// handled here.
void ComposerDialog::OnCharHook(wxKeyEvent& event) {
    // The comparison asks for Alt alone, so Alt with Shift or Ctrl goes on to the usual handling.
    // Returning without Skip ends the event here.
    if (event.GetModifiers() == wxMOD_ALT && (event.GetKeyCode() == 'M' || event.GetKeyCode() == 'm')) {
        if (SortListCtrl* list = AttachmentList()) {
            list->SetFocus();
            return;
        }
    }
    event.Skip();
}

void ComposerDialog::OnCloseRequest(wxCloseEvent&) {
    // The controls are read while they still exist; the destructor that follows from Destroy
    // stores what this copy left in fields_.
    CopyControlsToFields();
    Destroy();
}

// Each command runs its own part of the program.
void ComposerDialog::OnCreateEmail() { RunCreateEmail(*this); }
void ComposerDialog::OnSendEmail() { sendEmail_->Run(); }
void ComposerDialog::OnOptions() {
    RunOptionsCommand(this, options_, fields_, sentAddressesPath_, saver_,
                      [this](const std::string& address) { shell_.OpenWithShell(address, ShowMode::Maximized); });
}
void ComposerDialog::OnAbout() {
    AboutDialog about(this, shell_, ProgramSettings::Installed());
    about.ShowModal();
}
void ComposerDialog::OnAddAttachments() { attachments::AddByDialog(*this); }
void ComposerDialog::OnRemoveAttachments() { attachments::RemoveSelectedRows(*this); }
void ComposerDialog::OnRemoveAllAttachments() { attachments::RemoveAllRows(*this); }
void ComposerDialog::OnOpenAttachment() { attachments::OpenSelected(*this); }
void ComposerDialog::OnBrowseAttachment() { attachments::BrowseSelected(*this); }
void ComposerDialog::OnDropFiles(const std::vector<std::string>& paths, bool onList) {
    attachments::DropFiles(*this, paths, onList);
}
void ComposerDialog::OnAddressBook() {
    std::string path = store_.AddressBookFile();
    const std::string remembered = path;
    const auto lists = RunAddressBook(this, path, [this](wxWindow* owner, std::string& chosen) {
        // A file chosen before names its own folder.
        const FileDialogPlace place{"Choose the address book (vCard file)", chosen.empty() ? DialogFolder() : ""};
        return FileDialog(owner, {{"vCard Files (*.vcf)", "*.vcf"}, {"All Files (*.*)", "*.*"}},
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST, chosen, {}, place);
    });
    if (path != remembered) store_.SaveAddressBookFile(path);
    if (lists) MergeRecipients(*lists);
}
void ComposerDialog::OnLoadRecipients() { recipient_commands::LoadFromFile(*this); }
void ComposerDialog::OnRemoveRecipients(int id) { recipient_commands::Remove(*this, id); }
void ComposerDialog::OnSaveRecipients(int id) { recipient_commands::Save(*this, id); }

}  // namespace quillpost
