#include "app/ui/unreadable_attachments.h"

#include <wx/msgdlg.h>

#include "app/ui/composer_dialog.h"
#include "mime/message_failure.h"

namespace quillpost {
namespace {

// More names than this, or than fill this many characters, are counted, not
// listed, so the box fits the screen; a longer path is cut in its middle.
constexpr size_t kListedNames = 10;
constexpr size_t kListedCharacters = 1200;
constexpr size_t kLongestPath = 200;

// The path as listed: a very long one loses its middle (never inside a UTF-8 character).
std::string ListedPath(const std::string& path) {
    if (path.size() <= kLongestPath) return path;
    auto boundary = [&](size_t at) {
        while (at > 0 && at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    const size_t head = boundary(kLongestPath / 2);
    const size_t tail = boundary(path.size() - kLongestPath / 2);
    return path.substr(0, head) + "..." + path.substr(tail);
}

}  // namespace

bool ConfirmUnreadableAttachments(ComposerDialog& composer, const std::string& question) {
    const std::vector<std::string> unreadable = UnreadableAttachments(composer.AttachmentPaths());
    if (unreadable.empty()) return true;
    std::string text = unreadable.size() == 1
                           ? "This attachment has disappeared or cannot be read since it was added:\n"
                           : "These attachments have disappeared or cannot be read since they were added:\n";
    size_t listed = 0;
    size_t characters = 0;
    for (; listed < unreadable.size() && listed < kListedNames; ++listed) {
        const std::string path = ListedPath(unreadable[listed]);
        if (listed > 0 && characters + path.size() > kListedCharacters) break;
        characters += path.size();
        text += "\n" + path;
    }
    if (listed < unreadable.size()) text += "\n(and " + std::to_string(unreadable.size() - listed) + " more)";
    text += "\n\n" + question;
    wxMessageDialog box(&composer, wxString::FromUTF8(text), "Quillpost", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels("&Go on without them", "&Stop");
    return box.ShowModal() == wxID_YES;
}

}  // namespace quillpost
