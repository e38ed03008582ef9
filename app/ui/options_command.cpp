#include "app/ui/options_command.h"

namespace quillpost {

bool RunOptionsCommand(wxWindow* owner, MailOptions& options, const MessageFields& fields,
                       const std::string& sentAddressesPath, SettingsSaver& saver, OptionsDialog::OpenLink openLink) {
    OptionsDialog dialog(owner, options, sentAddressesPath, std::move(openLink));
    if (dialog.ShowModal() != wxID_OK) return false;
    options = dialog.Options();
    saver.Save(SettingsStore::kOptionGroup, fields, options);
    return true;
}

}  // namespace quillpost
