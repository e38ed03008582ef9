// The composer with attachments, the progress window and the Options window
// for each server preset.
#include <gtk/gtk.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/settings_store.h"
#include "app/ui/attachments.h"
#include "app/ui/composer_dialog.h"
#include "app/ui/create_email.h"
#include "options/ui/options_dialog.h"
#include "platform/secret_protection.h"
#include "shell/shell_actions.h"
#include "tests/screenshots/screenshot.h"
#include "tests/support/quiet_shell.h"
#include "widgets/ui/progress_window.h"
#include "widgets/ui/sort_list_ctrl.h"

namespace quillpost::shots {
namespace {

using SilentShell = test::QuietShell;

// A file of the given size in the scratch folder, for a real size column.
std::string SampleFile(const Camera& camera, const std::string& name, size_t size) {
    std::string path = camera.Scratch() + "/Newsletter/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
}

// A composer over settings of its own, with sample fields.
struct SampleWindow {
    explicit SampleWindow(Camera& camera)
        : store(camera.Scratch() + "/settings.reg", test::ScratchProtector(camera.Scratch() + "/key")) {
        MessageFields fields;
        fields.sourceFile = camera.Scratch() + "/Newsletter/index.html";
        fields.mailSubject = "Spring news from the Corvane garden club";
        fields.mailFrom = "Ann Smith <ann@example.org>";
        fields.mailTo = "bob@example.org, Cy Jones <cy@example.net>";
        store.Save(SettingsStore::kMessageGroup, fields, MailOptions{});
        store.TakeFirstRun();
        composer = std::make_unique<ComposerDialog>(shell, store, camera.Scratch() + "/Documents");
    }

    // The composer is handed the shell and the store, so both are declared before it: members are
    // destroyed in reverse order, and the composer goes first.
    SilentShell shell;
    SettingsStore store;
    std::unique_ptr<ComposerDialog> composer;
};

}  // namespace

QUILLPOST_SCREENSHOT(composer_with_attachments) {
    SampleWindow sample(camera);
    SortListCtrl& list = *sample.composer->AttachmentList();
    const std::pair<const char*, size_t> files[] = {{"programme.pdf", 186'778},
                                                    {"garden-map.png", 2'621'440},
                                                    {"members.csv", 999},
                                                    {"photos-of-the-spring-show-2026.zip", 14'912'000},
                                                    {"notes.txt", 1'536}};
    for (const auto& [name, size] : files) attachments::AddFile(list, SampleFile(camera, name, size));
    list.Sort(attachments::kSizeColumn, true);
    list.SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    sample.composer->UpdateRemoveButton();
    ShowForShot(sample.composer.get());
    camera.Take("composer-attachments", sample.composer.get());
    // What a successful Create Email leaves beside the buttons.
    sample.composer->SetResultStatus(
        "Email written to /home/ann/Documents/Spring news from the Corvane garden club.eml");
    ShowForShot(sample.composer.get());
    camera.Take("composer-email-written", sample.composer.get());
}

// The boxes Create Email shows before its save dialog: a source file that cannot
// be read, then attachments that went away since they were added.
QUILLPOST_SCREENSHOT(create_email_problems) {
    SampleWindow sample(camera);
    ShowForShot(sample.composer.get());
    camera.TakeWithMessageBox(
        "create-email-source-missing", sample.composer.get(), [&] { RunCreateEmail(*sample.composer); },
        GTK_RESPONSE_OK);

    SampleFile(camera, "index.html", 2'048);
    SortListCtrl& list = *sample.composer->AttachmentList();
    const char* gone[] = {"programme.pdf", "photos-of-the-spring-show-2026.zip"};
    for (const char* name : gone) attachments::AddFile(list, SampleFile(camera, name, 4'096));
    attachments::AddFile(list, SampleFile(camera, "notes.txt", 1'536));
    for (const char* name : gone) std::filesystem::remove(camera.Scratch() + "/Newsletter/" + name);
    ShowForShot(sample.composer.get());
    camera.TakeWithMessageBox(
        "create-email-unreadable-attachments", sample.composer.get(), [&] { RunCreateEmail(*sample.composer); },
        GTK_RESPONSE_NO);
}

QUILLPOST_SCREENSHOT(progress_window) {
    SampleWindow sample(camera);
    ShowForShot(sample.composer.get());
    // A weak reference turns null when the window is destroyed, where a plain pointer would
    // dangle.
    wxWeakRef<ProgressWindow> progress = ProgressWindow::Create(sample.composer.get());
    progress->SetStatusText("Creating email...");
    progress->Progress().SetRange(10);
    progress->Progress().SetStep(1);
    progress->Progress().SetPosition(0);
    // Four steps of 1 from position 0 in a range of 10 leave the bar at 4 of 10.
    for (int step = 0; step < 4; ++step) progress->Progress().StepIt();
    ShowForShot(progress);
    camera.Take("progress-window", progress);
    progress->Destroy();
}

QUILLPOST_SCREENSHOT(options) {
    SampleWindow sample(camera);
    const std::pair<SmtpPreset, const char*> presets[] = {{SmtpPreset::Own, "options-own"},
                                                          {SmtpPreset::Yahoo, "options-yahoo"},
                                                          {SmtpPreset::Gmail, "options-gmail"},
                                                          {SmtpPreset::Quillpost, "options-relay"}};
    for (const auto& [preset, name] : presets) {
        MailOptions options = sample.composer->Options();
        options.smtpServerOptions = preset;
        OptionsDialog dialog(nullptr, options, "/home/ann/Documents/Quillpost/SentEmails.txt", nullptr);
        ShowForShot(&dialog);
        camera.Take(name, &dialog);
    }
    // The user's own submission server over STARTTLS.
    MailOptions options = sample.composer->Options();
    options.smtpServerOptions = SmtpPreset::Own;
    SmtpAccount& own = options.Account(SmtpPreset::Own);
    own.smtpServer = "mail.example.com";
    own.smtpPort = 587;
    own.SetSecurity(ConnectionSecurity::StartTls);
    own.srvReqAuth = 1;
    own.authName = "ann@example.com";
    own.authPass = "password";
    OptionsDialog dialog(nullptr, options, "/home/ann/Documents/Quillpost/SentEmails.txt", nullptr);
    ShowForShot(&dialog);
    camera.Take("options-starttls", &dialog);
    // Microsoft 365 with OAuth 2.0: the sign-in in place of the password.
    own.smtpServer = "smtp.office365.com";
    own.authName = "ann@contoso.com";
    own.authPass.clear();
    own.srvSignIn = SignInMethod::Microsoft;
    OptionsDialog oauth(nullptr, options, "/home/ann/Documents/Quillpost/SentEmails.txt", nullptr);
    ShowForShot(&oauth);
    camera.Take("options-oauth", &oauth);
}

}  // namespace quillpost::shots
