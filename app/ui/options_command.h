#pragma once

#include <string>

#include "app/settings_saver.h"
#include "app/settings_store.h"
#include "options/ui/options_dialog.h"

class wxWindow;

namespace quillpost {

// The composer's Options command: runs the Options window over a copy of the
// option set; on OK copies every field back and saves the option group (not
// the message fields) through the saver, so that the window is free while the
// keyring is asked. On Cancel nothing changes and nothing is saved.
// Returns whether the user pressed OK.
bool RunOptionsCommand(wxWindow* owner, MailOptions& options, const MessageFields& fields,
                       const std::string& sentAddressesPath, SettingsSaver& saver, OptionsDialog::OpenLink openLink);

}  // namespace quillpost
