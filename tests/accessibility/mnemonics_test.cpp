// The Alt keys of every window as GTK holds them: two controls of one window
// with the same mnemonic make the key only move the focus between them.
#include <gtk/gtk.h>

#include <wx/choice.h>
#include <wx/menu.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/check_page.h"
#include "delivery/ui/send_log_window.h"
#include "options/ui/options_dialog.h"
#include "platform/program_settings.h"
#include "recipients/ui/address_book_dialog.h"
#include "recipients/ui/load_emails_dialog.h"
#include "tests/ui_support/create_email_fixture.h"
#include "widgets/ui/about_dialog.h"

namespace quillpost::test {
namespace {

// Key (lower case) -> the texts of the labels that carry it.
using Mnemonics = std::map<guint, std::vector<std::string>>;

bool ShownBelow(GtkWidget* widget, GtkWidget* top) {
    for (; widget && widget != top; widget = gtk_widget_get_parent(widget)) {
        if (!gtk_widget_get_visible(widget)) return false;
    }
    return true;
}

void CollectLabels(GtkWidget* widget, GtkWidget* top, Mnemonics& found) {
    if (GTK_IS_LABEL(widget) && ShownBelow(widget, top)) {
        const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
        if (key != GDK_KEY_VoidSymbol) found[gdk_keyval_to_lower(key)].push_back(gtk_label_get_text(GTK_LABEL(widget)));
    }
    if (GTK_IS_CONTAINER(widget)) {
        std::pair<GtkWidget*, Mnemonics*> args{top, &found};
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                auto* args = static_cast<std::pair<GtkWidget*, Mnemonics*>*>(data);
                CollectLabels(child, args->first, *args->second);
            },
            &args);
    }
}

// The labels' mnemonics of a window's whole GTK tree, stock buttons' included.
Mnemonics MnemonicsOf(wxWindow& window) {
    Mnemonics found;
    GtkWidget* top = window.GetHandle();
    CollectLabels(top, top, found);
    return found;
}

// A menu's item texts by their mnemonic ("&x" in wxWidgets' spelling).
Mnemonics MnemonicsOf(const wxMenu& menu) {
    Mnemonics found;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        const std::string label = item->GetItemLabel().utf8_string();
        for (size_t i = 0; i + 1 < label.size(); ++i) {
            if (label[i] != '&') continue;
            if (label[i + 1] != '&') {
                found[gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(label[i + 1])))].push_back(
                    label);
            }
            ++i;
        }
    }
    return found;
}

std::string Clashes(const Mnemonics& found) {
    std::string clashes;
    for (const auto& [key, labels] : found) {
        if (labels.size() < 2) continue;
        clashes += std::string("Alt+") + gdk_keyval_name(key) + ":";
        for (const std::string& label : labels) clashes += " \"" + label + "\"";
        clashes += "\n";
    }
    return clashes;
}

bool Carries(const Mnemonics& found, const std::string& label) {
    for (const auto& [key, labels] : found) {
        for (const std::string& one : labels) {
            if (one == label) return true;
        }
    }
    return false;
}

using WindowMnemonics = CreateEmailTest;

TEST_F(WindowMnemonics, NoWindowOrPopupGivesOneAltKeyTwice) {
    Open();
    std::map<std::string, Mnemonics> windows;
    windows["composer"] = MnemonicsOf(*composer_);
    for (const ComposerPopup popup : {ComposerPopup::More, ComposerPopup::Attachments, ComposerPopup::RemoveRecipients,
                                      ComposerPopup::SaveRecipients}) {
        if (std::unique_ptr<wxMenu> menu = composer_->PreparedPopup(popup)) {
            windows["popup " + std::to_string(static_cast<int>(popup))] = MnemonicsOf(*menu);
        }
    }
    {
        OptionsDialog options(composer_, composer_->Options(), "", {});
        windows["Options"] = MnemonicsOf(options);
        // With OAuth 2.0 the sign-in button stands in for the password.
        auto* method = wxDynamicCast(options.FindWindow(1044), wxChoice);
        ASSERT_NE(method, nullptr);
        method->SetSelection(1);
        wxCommandEvent chosen(wxEVT_CHOICE, 1044);
        chosen.SetEventObject(method);
        method->GetEventHandler()->ProcessEvent(chosen);
        windows["Options with OAuth 2.0"] = MnemonicsOf(options);
    }
    {
        LoadEmailsDialog load(composer_, {});
        windows["Load Emails from File"] = MnemonicsOf(load);
    }
    {
        AddressBookDialog book(composer_, {});
        windows["Select Recipients"] = MnemonicsOf(book);
    }
    {
        AboutDialog about(composer_, shell_, ProgramSettings::Installed());
        windows["About"] = MnemonicsOf(about);
    }
    {
        CheckReportDialog check(composer_, "Page: x\n", false);
        windows["Check"] = MnemonicsOf(check);
    }
    SendLogWindow* log = SendLogWindow::Create(composer_);
    windows["Information"] = MnemonicsOf(*log);
    log->Destroy();
    PumpEvents();

    for (const auto& [name, found] : windows) EXPECT_EQ(Clashes(found), "") << name;

    // The controls that had no key of their own.
    EXPECT_TRUE(Carries(windows["composer"], "Bcc: *"));
    EXPECT_TRUE(Carries(windows["Options"], "Options:"));
    EXPECT_TRUE(Carries(windows["Information"], "Copy to Clipboard"));
    for (const char* move : {"To ->", "Cc ->", "Bcc ->"}) {
        EXPECT_TRUE(Carries(windows["Load Emails from File"], move)) << move;
    }
}

}  // namespace
}  // namespace quillpost::test
