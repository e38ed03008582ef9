#pragma once

#include <wx/dialog.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_saver.h"
#include "app/settings_store.h"
#include "app/ui/composer_ids.h"
#include "options/server_settings.h"
#include "recipients/recipient_entry.h"
#include "shell/shell_actions.h"

class wxListCtrl;
class wxMenu;
class wxTextCtrl;

namespace quillpost {

class RecipientEdit;
class SendEmailCommand;
class SortListCtrl;

// The program's main window: the message fields, the attachment list and the
// commands. Built from the window template in composer.xrc.
class ComposerDialog : public wxDialog {
public:
    // documentsFolder: the user's documents folder, empty when unknown; the
    // data folder "Quillpost" is made inside it.
    ComposerDialog(ShellActions& shell, SettingsStore& store, const std::string& documentsFolder);
    ~ComposerDialog() override;

    MessageFields& Fields() { return fields_; }
    MailOptions& Options() { return options_; }
    // The full path of SentEmails.txt in the data folder, or empty.
    const std::string& SentAddressesPath() const { return sentAddressesPath_; }
    // Where the file dialogs start: the source file's folder, else the documents folder.
    std::string DialogFolder() const;
    ShellActions& Shell() { return shell_; }
    SettingsStore& Store() { return store_; }
    // Saves the option group off the window thread; the message group is saved
    // as the window closes.
    SettingsSaver& Saver() { return saver_; }
    // The send under way, its log window and its reports.
    SendEmailCommand& SendEmail() { return *sendEmail_; }

    void CopyFieldsToControls();
    void CopyControlsToFields();

    SortListCtrl* AttachmentList() const;
    // The attachments' full paths ("Full Path" column) in the order shown.
    std::vector<std::string> AttachmentPaths() const;
    // The edits 1005, 1006 and 1010, which the recipient tools read and write
    // (UTF-8 texts of up to kRecipientFieldLimit characters). Setting a text
    // sends wxEVT_TEXT as typing does.
    RecipientEdit* RecipientField(int id) const;
    std::string RecipientText(int id) const;
    void SetRecipientText(int id, const std::string& text);

    // Appends the entries to the To, Cc and Bcc fields, leaving out every
    // address already in one of them; the caret goes to each changed field's end.
    void MergeRecipients(const RecipientLists& lists);

    // The short line beside the buttons that tells what the last command did;
    // the whole text is its tooltip as well, for when the line is cut. A text
    // that ends in a path too long for the line keeps the file's name and
    // loses the end of its folder. ResultStatus is the whole text.
    void SetResultStatus(const std::string& text);
    // The title and the recipient fields' tips say whether a mail merge is set,
    // in which the To, Cc and Bcc fields are not used.
    void ShowMergeMode();
    std::string ResultStatus() const;

    // Enables Remove (1082) when a row of the attachment list is selected.
    void UpdateRemoveButton();

    // A popup of the menu resource, with its images and its items enabled by
    // the rules of this window as they stand now.
    std::unique_ptr<wxMenu> PreparedPopup(ComposerPopup popup);
    bool IsCommandEnabled(int id) const;
    // The command a menu item of the window carries (see MenuIdOf).
    static int CommandOfMenuId(int menuId);

    static constexpr size_t kRecipientFieldLimit = 10'485'760;

protected:
    // Shows a popup at a point of the client area; tests replace it.
    virtual void RunPopup(wxMenu& menu, const wxPoint& position);

    // Commands that other parts of the program fill in.
    virtual void OnCreateEmail();
    virtual void OnSendEmail();
    virtual void OnOptions();
    virtual void OnAbout();
    virtual void OnAddAttachments();
    virtual void OnRemoveAttachments();
    virtual void OnRemoveAllAttachments();
    virtual void OnOpenAttachment();
    virtual void OnBrowseAttachment();
    virtual void OnDropFiles(const std::vector<std::string>& paths, bool onList);
    virtual void OnAddressBook();
    virtual void OnLoadRecipients();
    virtual void OnRemoveRecipients(int id);
    virtual void OnSaveRecipients(int id);

private:
    void BuildWindow();
    void BindCommands();
    void RunFirstRunStep();
    void ShowFirstRunHelp(std::chrono::steady_clock::time_point latest);

    void SwitchMode(MailType mailType);
    void OnBrowseSource();
    void OnOpenSource();
    void OnHelp();
    void OnLink(int id);
    void ShowPopupAt(ComposerPopup popup, const wxPoint& position);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnDropFilesEvent(wxDropFilesEvent& event);
    void OnCloseRequest(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxTextCtrl* Edit(int id) const;

    ShellActions& shell_;
    SettingsStore& store_;
    SettingsSaver saver_;
    MessageFields fields_;
    MailOptions options_;
    wxString baseTitle_;
    std::string sentAddressesPath_;
    std::string documentsFolder_;
    std::unique_ptr<SendEmailCommand> sendEmail_;
};

}  // namespace quillpost
