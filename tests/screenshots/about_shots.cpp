// The About window, its home page link as the pointer rests on it.
#include <wx/uiaction.h>

#include "platform/program_settings.h"
#include "shell/shell_actions.h"
#include "tests/screenshots/screenshot.h"
#include "tests/support/quiet_shell.h"
#include "widgets/ui/about_dialog.h"
#include "widgets/ui/link_label.h"

namespace quillpost::shots {
namespace {

using NoShell = test::QuietShell;

}  // namespace

QUILLPOST_SCREENSHOT(about) {
    NoShell shell;
    AboutDialog about(nullptr, shell, ProgramSettings::Installed());
    ShowForShot(&about);
    camera.Take("about", &about);
}

}  // namespace quillpost::shots
