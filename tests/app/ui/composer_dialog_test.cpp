// The composer window driven by control id under the X display.
#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include "platform/build_info.h"
#include "tests/ui_support/composer_fixture.h"
#include "tests/ui_support/gtk_keys.h"
#include "widgets/ui/recipient_edit.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::test {
namespace {

// Answers the file dialog with a path (or cancels it) after noting its filters.
class FileDialogAnswer : public wxExpectModalBase<wxFileDialog> {
public:
    FileDialogAnswer(wxString* wildcard, int* filterIndex, const wxString& path)
        : wildcard_(wildcard), filterIndex_(filterIndex), path_(path) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        *wildcard_ = dialog->GetWildcard();
        *filterIndex_ = dialog->GetFilterIndex();
        if (path_.empty()) return wxID_CANCEL;
        dialog->SetPath(path_);
        return wxID_OK;
    }

private:
    wxString* wildcard_;
    int* filterIndex_;
    wxString path_;
};

// Presses a key with the focus in the control, through the X server.
template <typename Condition>
void TypeInto(wxWindow* control, guint key, Condition arrived) {
    control->SetFocus();
    PumpEvents();
    SimulateKeys(control, {key});
    EXPECT_TRUE(WaitUntil(arrived)) << "key " << key << " had no effect";
}

using ComposerWindow = ComposerTest;

TEST_F(ComposerWindow, OpenIsEnabledOnlyWhileTheSourceFieldHoldsText) {
    Open();
    auto* open = Control<wxButton>(kIdOpenSource);
    auto* source = Control<wxTextCtrl>(kIdSourceFile);
    EXPECT_FALSE(open->IsEnabled());

    TypeInto(source, GDK_KEY_a, [&] { return !source->GetValue().empty(); });
    EXPECT_EQ(source->GetValue(), "a");
    EXPECT_TRUE(open->IsEnabled());
    TypeInto(source, GDK_KEY_BackSpace, [&] { return source->GetValue().empty(); });
    EXPECT_EQ(source->GetValue(), "");
    EXPECT_FALSE(open->IsEnabled());

    // Open reads the field as it stands and hands it to the shell.
    source->SetValue("/tmp/page.html");
    Click(kIdOpenSource);
    EXPECT_EQ(shell_.effects.back(), "open /tmp/page.html normal");
    EXPECT_EQ(composer_->Fields().sourceFile, "/tmp/page.html");
}

TEST_F(ComposerWindow, OpenIsEnabledAtStartWhenAStoredSourceExists) {
    MessageFields fields;
    fields.sourceFile = "/home/user/letter.htm";
    Store().Save(SettingsStore::kMessageGroup, fields, MailOptions{});
    Open();
    EXPECT_TRUE(Control<wxButton>(kIdOpenSource)->IsEnabled());
    EXPECT_EQ(Control<wxTextCtrl>(kIdSourceFile)->GetValue(), "/home/user/letter.htm");
}

TEST_F(ComposerWindow, ModeSwitchSetsTheTypeAndTheLabelAndKeepsThePath) {
    Open();
    Control<wxTextCtrl>(kIdSourceFile)->SetValue("/tmp/page.html");
    auto* label = Control<wxStaticText>(kIdSourceLabel);
    EXPECT_EQ(label->GetLabel(), "HTML F&ile:");

    ClickRadio(kIdTextMode);
    EXPECT_EQ(composer_->Fields().mailType, MailType::Text);
    EXPECT_EQ(label->GetLabel(), "Text F&ile:");
    EXPECT_EQ(Control<wxTextCtrl>(kIdSourceFile)->GetValue(), "/tmp/page.html");

    ClickRadio(kIdHtmlMode);
    EXPECT_EQ(composer_->Fields().mailType, MailType::Html);
    EXPECT_EQ(label->GetLabel(), "HTML F&ile:");
}

TEST_F(ComposerWindow, StoredPlainTextModeShowsTheTextLabel) {
    MessageFields fields;
    fields.mailType = MailType::Text;
    Store().Save(SettingsStore::kMessageGroup, fields, MailOptions{});
    Open();
    EXPECT_TRUE(Control<wxRadioButton>(kIdTextMode)->GetValue());
    EXPECT_EQ(Control<wxStaticText>(kIdSourceLabel)->GetLabel(), "Text F&ile:");
}

TEST_F(ComposerWindow, BrowseOffersTheFiltersOfTheMode) {
    const struct {
        int mode;
        const char* wildcard;
    } cases[] = {
        {kIdHtmlMode, "HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*"},
        {kIdTextMode, "Text Files (*.txt)|*.txt|All Files (*.*)|*"},
    };
    Open();
    for (const auto& c : cases) {
        ClickRadio(c.mode);
        wxString wildcard;
        int filterIndex = -1;
        wxTEST_DIALOG(Click(kIdBrowseSource), FileDialogAnswer(&wildcard, &filterIndex, ""));
        EXPECT_EQ(wildcard, c.wildcard);
        EXPECT_EQ(filterIndex, 0);
    }
    // Cancelling changed nothing.
    EXPECT_EQ(Control<wxTextCtrl>(kIdSourceFile)->GetValue(), "");
    EXPECT_FALSE(Control<wxButton>(kIdOpenSource)->IsEnabled());
}

TEST_F(ComposerWindow, BrowseConfirmedPutsThePathInTheFieldAndEnablesOpen) {
    const std::string page = folder_.Write("page.html", "<html></html>");
    Open();
    wxString wildcard;
    int filterIndex = -1;
    wxTEST_DIALOG(Click(kIdBrowseSource), FileDialogAnswer(&wildcard, &filterIndex, page));
    EXPECT_EQ(Control<wxTextCtrl>(kIdSourceFile)->GetValue(), page);
    EXPECT_EQ(composer_->Fields().sourceFile, page);
    EXPECT_TRUE(Control<wxButton>(kIdOpenSource)->IsEnabled());
}

TEST_F(ComposerWindow, KeyTableWorksFromInsideAnEdit) {
    Open();
    auto* subject = Control<wxTextCtrl>(kIdSubject);
    subject->ChangeValue("Hello");
    TypeInto(subject, GDK_KEY_F5, [&] { return composer_->commands.size() == 1; });
    TypeInto(subject, GDK_KEY_Insert, [&] { return composer_->commands.size() == 2; });
    // The same from the recipient field of our own and from the attachment list.
    TypeInto(composer_->RecipientField(kIdTo), GDK_KEY_Insert, [&] { return composer_->commands.size() == 3; });
    TypeInto(composer_->AttachmentList(), GDK_KEY_F5, [&] { return composer_->commands.size() == 4; });
    EXPECT_EQ(composer_->commands, (std::vector<int>{kIdOptions, kIdAddAttachments, kIdAddAttachments, kIdOptions}));
    EXPECT_EQ(subject->GetValue(), "Hello");
    // F1, which the Help item names, opens the help as the item does.
    shell_.effects.clear();
    TypeInto(Control<wxTextCtrl>(kIdFrom), GDK_KEY_F1, [&] { return !shell_.effects.empty(); });
    EXPECT_EQ(shell_.effects, std::vector<std::string>{"help normal"});
}

TEST_F(ComposerWindow, EnterAndEscapeLeaveTheWindowOpen) {
    Open();
    wxWeakRef<wxWindow> alive(composer_);
    // A marker key after Enter and Esc shows that both were handled by then.
    for (const int id : {kIdSourceFile, kIdSubject, kIdTo}) {
        wxWindow* edit = composer_->FindWindow(id);
        edit->SetFocus();
        PumpEvents();
        SimulateKeys(edit, {GDK_KEY_Return, GDK_KEY_Escape, GDK_KEY_x});
        EXPECT_TRUE(WaitUntil([&] { return TextOf(id) == "x"; })) << id;
    }
    ASSERT_TRUE(alive);
    EXPECT_TRUE(composer_->IsShown());
    EXPECT_FALSE(composer_->IsBeingDeleted());
}

std::vector<std::pair<int, bool>> States(const ShownPopup& popup) {
    std::vector<std::pair<int, bool>> states;
    for (const auto& item : popup.items) states.emplace_back(item.id, item.enabled);
    return states;
}

void RequestContextMenu(wxWindow* from, const wxPoint& screenPosition) {
    wxContextMenuEvent request(wxEVT_CONTEXT_MENU, from->GetId(), screenPosition);
    request.SetEventObject(from);
    from->GetEventHandler()->ProcessEvent(request);
}

TEST_F(ComposerWindow, AttachmentMenuFollowsTheListsRows) {
    Open();
    SortListCtrl* list = composer_->AttachmentList();
    ASSERT_NE(list, nullptr);

    // From the keyboard's menu key: at the centre of the list.
    RequestContextMenu(list, wxDefaultPosition);
    ASSERT_EQ(composer_->popups.size(), 1u);
    const wxRect rect = list->GetRect();
    EXPECT_EQ(composer_->popups[0].position, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    EXPECT_EQ(States(composer_->popups[0]), (std::vector<std::pair<int, bool>>{{kIdOpenAttachment, false},
                                                                               {kIdBrowseAttachment, false},
                                                                               {kIdAddAttachments, true},
                                                                               {kIdRemoveAttachments, false},
                                                                               {kIdRemoveAllAttachments, false}}));

    const long row = list->InsertItem(0, "a.txt");
    list->SetItem(row, 2, "/tmp/a.txt");
    RequestContextMenu(list, list->GetScreenPosition() + wxPoint(5, 5));
    EXPECT_EQ(States(composer_->popups.back()), (std::vector<std::pair<int, bool>>{{kIdOpenAttachment, false},
                                                                                   {kIdBrowseAttachment, false},
                                                                                   {kIdAddAttachments, true},
                                                                                   {kIdRemoveAttachments, false},
                                                                                   {kIdRemoveAllAttachments, true}}));
    EXPECT_EQ(composer_->popups.back().position, list->GetPosition() + wxPoint(5, 5));

    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PumpEvents();
    EXPECT_TRUE(Control<wxButton>(kIdRemoveAttachments)->IsEnabled());
    RequestContextMenu(list, wxDefaultPosition);
    for (const auto& [id, enabled] : States(composer_->popups.back())) EXPECT_TRUE(enabled) << id;
    EXPECT_EQ(composer_->AttachmentPaths(), std::vector<std::string>{"/tmp/a.txt"});

    list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    PumpEvents();
    EXPECT_FALSE(Control<wxButton>(kIdRemoveAttachments)->IsEnabled());

    // Anywhere else the window shows no menu of its own.
    const size_t shown = composer_->popups.size();
    RequestContextMenu(Control<wxTextCtrl>(kIdSubject), wxDefaultPosition);
    RequestContextMenu(composer_, composer_->GetScreenPosition());
    EXPECT_EQ(composer_->popups.size(), shown);
}

TEST_F(ComposerWindow, HelpPopupOpensBesideItsButtonWithEveryItemEnabled) {
    Open();
    Click(kIdHelpPopup);
    ASSERT_EQ(composer_->popups.size(), 1u);
    const wxRect button = Control<wxButton>(kIdHelpPopup)->GetRect();
    EXPECT_EQ(composer_->popups[0].position, wxPoint(button.GetRight() + 1, button.GetTop()));
    std::vector<std::string> labels;
    for (const auto& item : composer_->popups[0].items) {
        labels.push_back(item.label);
        EXPECT_TRUE(item.enabled) << item.label;
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"&Help\tF1", "Chec&k", "&Mail merge...", "&Tell A Friend",
                                        "&Feedback and Support", "Home&page", "&Check for Updates", "&About..."}));
}

TEST_F(ComposerWindow, HelpAndLinkCommandsGoToTheShell) {
    Open();
    shell_.effects.clear();
    shell_.busy.clear();
    for (const int id : {kIdHelp, kIdCheckForUpdates, kIdFeedback, kIdHomepage, kIdTellAFriend}) {
        wxCommandEvent item(wxEVT_MENU, MenuIdOf(id));
        composer_->GetEventHandler()->ProcessEvent(item);
    }
    EXPECT_EQ(shell_.effects, (std::vector<std::string>{
                                  "help normal",
                                  "open https://www.quillpost.example/checkforupdates/?ver=2.42&build=718 normal",
                                  "open mailto:support@quillpost.example normal",
                                  "open https://www.quillpost.example/ normal",
                                  "open mailto:?subject=Quillpost%20-%20very%20COOL%20application!!!"
                                  "&body=Download%20from%20https:%2F%2Fwww.quillpost.example%2F normal",
                              }));
    // Each runs under the wait cursor.
    EXPECT_EQ(shell_.busy, std::vector<bool>(5, true));
}

TEST_F(ComposerWindow, RecipientPopupsOpenBesideTheirButtonsWithTheirCommands) {
    Open();
    Click(kIdRemoveRecipientsPopup);
    Click(kIdSaveRecipientsPopup);
    ASSERT_EQ(composer_->popups.size(), 2u);
    for (const auto& [popup, button] : {std::pair{0, kIdRemoveRecipientsPopup}, std::pair{1, kIdSaveRecipientsPopup}}) {
        const wxRect rect = composer_->FindWindow(button)->GetRect();
        EXPECT_EQ(composer_->popups[popup].position, wxPoint(rect.GetRight() + 1, rect.GetTop()));
    }
    std::vector<int> ids;
    for (const auto& popup : composer_->popups) {
        for (const auto& item : popup.items) {
            ids.push_back(item.id);
            EXPECT_TRUE(item.enabled);
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{kIdRemoveTo, kIdRemoveCc, kIdRemoveBcc, kIdRemoveAllRecipients, kIdSaveTo,
                                     kIdSaveCc, kIdSaveBcc, kIdSaveAllRecipients}));
}

TEST_F(ComposerWindow, ClosingStoresTheFieldsAndTheNextStartShowsThem) {
    Open();
    const std::pair<int, const char*> typed[] = {
        {kIdSourceFile, "/tmp/news.txt"}, {kIdSubject, "Spring news"}, {kIdFrom, "Ann <ann@example.org>"},
        {kIdTo, "bob@example.org"},       {kIdCc, "cy@example.org"},   {kIdBcc, "dee@example.org"},
    };
    for (const auto& [id, text] : typed) SetText(id, text);
    Control<wxRadioButton>(kIdTextMode)->SetValue(true);
    composer_->AttachmentList()->InsertItem(0, "a.txt");
    CloseComposer();

    const MessageFields stored = StoredFields();
    EXPECT_EQ(stored, (MessageFields{MailType::Text, "/tmp/news.txt", "Spring news", "Ann <ann@example.org>",
                                     "bob@example.org", "cy@example.org", "dee@example.org"}));
    EXPECT_EQ(shell_.effects.back(), "close help");

    Open();
    for (const auto& [id, text] : typed) EXPECT_EQ(TextOf(id), text) << id;
    EXPECT_TRUE(Control<wxRadioButton>(kIdTextMode)->GetValue());
    EXPECT_EQ(composer_->AttachmentList()->GetItemCount(), 0);

    // Emptied fields are stored empty, not left at their older values.
    for (const auto& [id, text] : typed) SetText(id, "");
    Control<wxRadioButton>(kIdHtmlMode)->SetValue(true);
    CloseComposer();
    EXPECT_EQ(StoredFields(), MessageFields{});
}

TEST_F(ComposerWindow, FirstStartOpensTheHelpBesideOnceAndKeepsTheFocus) {
    Open();
    EXPECT_EQ(shell_.effects, std::vector<std::string>{"help beside"});
    EXPECT_EQ(wxWindow::FindFocus(), composer_->FindWindow(kIdSourceFile));
    CloseComposer();
    shell_.effects.clear();
    Open();
    EXPECT_EQ(shell_.effects, std::vector<std::string>{});
}

TEST_F(ComposerWindow, DataFolderIsMadeInTheDocumentsFolder) {
    Open();
    EXPECT_EQ(composer_->SentAddressesPath(), folder_.File("Documents") + "/Quillpost/SentEmails.txt");
    EXPECT_TRUE(std::filesystem::is_directory(folder_.File("Documents/Quillpost")));
    EXPECT_FALSE(std::filesystem::exists(composer_->SentAddressesPath()));
}

TEST_F(ComposerWindow, TooltipsAndIconButtons) {
    Open();
    const std::pair<int, const char*> tips[] = {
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
    for (const auto& [id, tip] : tips) EXPECT_EQ(composer_->FindWindow(id)->GetToolTipText(), tip) << id;
    for (const int id : {kIdAddressBook, kIdLoadRecipients, kIdRemoveRecipientsPopup, kIdSaveRecipientsPopup}) {
        EXPECT_TRUE(Control<wxBitmapButton>(id)->GetBitmapLabel().IsOk()) << id;
    }
    EXPECT_TRUE(composer_->GetIcons().GetIconCount() > 0);
}

TEST_F(ComposerWindow, EveryControlHasItsTextAndPlaceInDialogUnits) {
    Open();
    // The window's children in template order; -1 stands for a label without id.
    const struct {
        int id;
        const char* text;
        int x, y, width, height;
    } controls[] = {
        {-1, "Mail Type: ", 7, 8, 40, 9},
        {kIdHtmlMode, "&HTML Email", 48, 7, 55, 11},
        {kIdTextMode, "&Plain Text Email", 114, 7, 74, 11},
        {kIdSourceLabel, "HTML F&ile:", 7, 27, 40, 9},
        {kIdSourceFile, "", 48, 23, 282, 14},
        {kIdBrowseSource, "Bro&wse", 332, 23, 40, 14},
        {kIdOpenSource, "&Open", 375, 23, 40, 14},
        {-1, "S&ubject:", 7, 45, 40, 9},
        {kIdSubject, "", 48, 42, 367, 14},
        {-1, "&From: *", 7, 64, 40, 9},
        {kIdFrom, "", 48, 61, 367, 14},
        {-1, "&To: *", 7, 83, 40, 9},
        {kIdTo, "", 48, 80, 324, 14},
        {kIdAddressBook, "", 374, 80, 19, 14},
        {kIdLoadRecipients, "", 396, 80, 19, 14},
        {-1, "&Cc: *", 7, 102, 40, 9},
        {kIdCc, "", 48, 99, 346, 14},
        {kIdRemoveRecipientsPopup, "", 396, 99, 19, 14},
        {-1, "&Bcc: *", 7, 121, 40, 9},
        {kIdBcc, "", 48, 118, 346, 14},
        {kIdSaveRecipientsPopup, "", 396, 118, 19, 14},
        {-1,
         "Address:  name@example.com  or  Display Name <name@example.com>\n"
         "* Use comma (,) or semicolon (;) to separate multiple recipients.",
         7, 139, 408, 20},
        {-1, "", 7, 162, 408, 1},
        {-1, "Attach&ments:", 7, 169, 103, 8},
        {kIdAttachmentList, "", 7, 178, 356, 84},
        {kIdAddAttachments, "&Add", 367, 178, 48, 14},
        {kIdRemoveAttachments, "&Remove", 367, 197, 48, 14},
        {-1, "", 7, 269, 408, 1},
        {kIdHelpPopup, "He&lp >>", 64, 277, 52, 14},
        {kIdSendEmail, "&Send Email", 283, 278, 64, 14},
        {kIdCreateEmail, "Create &Email", 351, 278, 64, 14},
        {kIdOptions, "Optio&ns", 7, 277, 52, 14},
        {kIdResultStatus, "", 121, 280, 158, 9},  // the last command's result
    };
    std::vector<wxWindow*> children;
    for (wxWindow* child : composer_->GetChildren()) {
        if (!child->IsTopLevel()) children.push_back(child);
    }
    ASSERT_EQ(children.size(), std::size(controls));
    for (size_t i = 0; i < children.size(); ++i) {
        const auto& c = controls[i];
        wxWindow* child = children[i];
        if (c.id != -1) {
            EXPECT_EQ(child->GetId(), c.id) << i;
        }
        EXPECT_EQ(child->GetLabel().utf8_string(), c.text) << i;
        const wxRect expected(composer_->ConvertDialogToPixels(wxPoint(c.x, c.y)),
                              composer_->ConvertDialogToPixels(wxSize(c.width, c.height)));
        EXPECT_EQ(child->GetRect(), expected) << c.text << " " << c.id;
    }
    EXPECT_EQ(composer_->GetClientSize(), composer_->ConvertDialogToPixels(wxSize(422, 298)));
    EXPECT_EQ(composer_->GetTitle(), "Quillpost");
}

TEST_F(ComposerWindow, TabVisitsTheControlsInTemplateOrderSkippingTheRadios) {
    Open();
    const std::vector<int> expected = {kIdSourceFile,
                                       kIdBrowseSource,
                                       kIdOpenSource,
                                       kIdSubject,
                                       kIdFrom,
                                       kIdTo,
                                       kIdAddressBook,
                                       kIdLoadRecipients,
                                       kIdCc,
                                       kIdRemoveRecipientsPopup,
                                       kIdBcc,
                                       kIdSaveRecipientsPopup,
                                       kIdAttachmentList,
                                       kIdAddAttachments,
                                       kIdHelpPopup,
                                       kIdSendEmail,
                                       kIdCreateEmail,
                                       kIdOptions,
                                       kIdSourceFile};
    // Open and Remove take part only when enabled.
    Control<wxTextCtrl>(kIdSourceFile)->SetValue("/tmp/page.html");
    wxWindow* focus = composer_->FindWindow(kIdSourceFile);
    focus->SetFocus();
    PumpEvents();
    std::vector<int> visited = {kIdSourceFile};
    for (size_t step = 1; step < expected.size(); ++step) {
        SimulateKeys(focus, {GDK_KEY_Tab});
        WaitUntil([&] { return wxWindow::FindFocus() && wxWindow::FindFocus() != focus; });
        focus = wxWindow::FindFocus();
        // The list takes the focus in its inner window.
        while (focus && focus->GetParent() != composer_) focus = focus->GetParent();
        if (!focus) break;
        visited.push_back(focus->GetId());
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(ComposerWindow, LabelMnemonicsMoveTheFocusToTheirFields) {
    Open();
    const std::pair<guint, int> mnemonics[] = {{GDK_KEY_u, kIdSubject},    {GDK_KEY_f, kIdFrom},
                                               {GDK_KEY_t, kIdTo},         {GDK_KEY_c, kIdCc},
                                               {GDK_KEY_i, kIdSourceFile}, {GDK_KEY_m, kIdAttachmentList}};
    for (const auto& [key, id] : mnemonics) {
        wxWindow* from = composer_->FindWindow(kIdHelpPopup);
        from->SetFocus();
        PumpEvents();
        SimulateKeys(from, {key}, GDK_MOD1_MASK);
        const bool moved = WaitUntil([&, id = id] {
            wxWindow* focus = wxWindow::FindFocus();
            while (focus && focus->GetParent() != composer_) focus = focus->GetParent();
            return focus && focus->GetId() == id;
        });
        EXPECT_TRUE(moved) << "Alt+" << char(key) << " to " << id;
    }
}

TEST_F(ComposerWindow, RadioMnemonicsSwitchTheMode) {
    Open();
    wxWindow* from = composer_->FindWindow(kIdSubject);
    from->SetFocus();
    PumpEvents();
    SimulateKeys(from, {GDK_KEY_p}, GDK_MOD1_MASK);
    EXPECT_TRUE(WaitUntil([&] { return composer_->Fields().mailType == MailType::Text; }));
    EXPECT_EQ(Control<wxStaticText>(kIdSourceLabel)->GetLabel(), "Text F&ile:");
    SimulateKeys(from, {GDK_KEY_h}, GDK_MOD1_MASK);
    EXPECT_TRUE(WaitUntil([&] { return composer_->Fields().mailType == MailType::Html; }));
}

TEST_F(ComposerWindow, RecipientFieldsHoldTenMegabytesAndKeepThemWhole) {
    Open();
    for (const int id : {kIdTo, kIdCc, kIdBcc}) {
        EXPECT_EQ(composer_->RecipientField(id)->GetMaxLength(), ComposerDialog::kRecipientFieldLimit) << id;
    }
    std::string many;
    while (many.size() < ComposerDialog::kRecipientFieldLimit - 40) many += "someone.with.a.long.name@example.org, ";
    composer_->SetRecipientText(kIdTo, many);
    EXPECT_EQ(composer_->RecipientText(kIdTo).size(), many.size());
    CloseComposer();
    EXPECT_EQ(StoredFields().mailTo, many);
}

TEST_F(ComposerWindow, PastedColumnOfAddressesBecomesAList) {
    Open();
    {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject("ann@x.org\r\nBob <bob@y.org>\ncy@z.org"));
    }
    for (const int id : {kIdTo, kIdCc, kIdBcc}) {
        RecipientEdit* edit = composer_->RecipientField(id);
        edit->SetFocus();
        edit->Paste();
        EXPECT_EQ(composer_->RecipientText(id), "ann@x.org, Bob <bob@y.org>, cy@z.org") << id;
    }
}

}  // namespace
}  // namespace quillpost::test
