#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

class RecipientEdit;

// Characters (not bytes) of a UTF-8 text, and the byte where the character
// of an index starts (the text's end past its last).
long Utf8CharCount(std::string_view text);
std::size_t Utf8ByteOfChar(std::string_view text, long index);

// What assistive technology (ATK and AT-SPI on Linux, Active Accessibility on
// Windows) learns of a recipient field, which draws itself: role text, a name,
// its text, caret and selection, and the text-changed, caret-moved and
// selection-changed events (on Windows: the role, name, text and state, and
// the value-changed event). A text of up
// to kWholeTextLimit bytes is offered whole; of a longer one, the part around
// the caret (what is in view and its neighbourhood), kWindowBytes long.
class RecipientAccessible {
public:
    static constexpr std::size_t kWholeTextLimit = 256 * 1024;
    static constexpr std::size_t kWindowBytes = 64 * 1024;

    // Becomes the field's accessible object.
    explicit RecipientAccessible(RecipientEdit& edit);
    ~RecipientAccessible();
    RecipientAccessible(const RecipientAccessible&) = delete;
    RecipientAccessible& operator=(const RecipientAccessible&) = delete;

    void SetName(const std::string& name);
    // After any change of the text, the caret or the selection.
    void Update();

    // The part of the text offered: its first byte, and the text itself.
    struct Shown {
        std::size_t start = 0;
        std::string text;
    };
    Shown ShownText() const;
    RecipientEdit& Edit() const { return edit_; }

private:
    RecipientEdit& edit_;
    // The toolkit's accessible object; the field's window owns it.
    void* accessible_ = nullptr;
    Shown shown_;
    long caret_ = -1;
    long selectionStart_ = -1;
    long selectionEnd_ = -1;
};

}  // namespace quillpost
