#pragma once

#include <cstddef>
#include <string>

typedef struct _AtkObject AtkObject;

namespace quillpost {

class RecipientEdit;

// What assistive technology (through ATK and AT-SPI) learns of a recipient
// field, which draws itself: role text, a name, its text, caret and selection,
// and the text-changed, caret-moved and selection-changed events. A text of up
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
    AtkObject* accessible_ = nullptr;
    Shown shown_;
    long caret_ = -1;
    long selectionStart_ = -1;
    long selectionEnd_ = -1;
};

}  // namespace quillpost
