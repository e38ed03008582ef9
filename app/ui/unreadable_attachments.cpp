#include "app/ui/unreadable_attachments.h"

#include <wx/msgdlg.h>

#include "app/ui/composer_dialog.h"
#include "mime/message_failure.h"

namespace quillpost {
namespace {

// More names than this are counted, not listed, so the box fits the screen.
constexpr size_t kListedNames = 10;

}  // namespace

bool ConfirmUnreadableAttachments(ComposerDialog& composer, const std::string& question) {
    const std::vector<std::string> unreadable = UnreadableAttachments(composer.AttachmentPaths());
    if (unreadable.empty()) return true;
    std::string text = unreadable.size() == 1
                           ? "This attachment has disappeared or cannot be read since it was added:\n"
                           : "These attachments have disappeared or cannot be read since they were added:\n";
    for (size_t i = 0; i < unreadable.size() && i < kListedNames; ++i) text += "\n" + unreadable[i];
    if (unreadable.size() > kListedNames) {
        text += "\n(and " + std::to_string(unreadable.size() - kListedNames) + " more)";
    }
    text += "\n\n" + question;
    wxMessageDialog box(&composer, wxString::FromUTF8(text), "Quillpost", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels("&Go on without them", "&Stop");
    return box.ShowModal() == wxID_YES;
}

}  // namespace quillpost
