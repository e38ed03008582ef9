#include "widgets/ui/recipient_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "widgets/ui/gtk/own_accessible.h"
#include "widgets/ui/recipient_edit.h"

namespace {

using quillpost::RecipientAccessible;
using quillpost::RecipientEdit;
using quillpost::Utf8ByteOfChar;
using quillpost::Utf8CharCount;

// In UTF-8 the second and later bytes of a character have the bit pattern 10xxxxxx.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

// The GObject side: a widget accessible that also implements AtkText.
struct QuillpostRecipientAccessible {
    // Must stay the first member: GObject casts between this struct and its parent type.
    GtkWidgetAccessible parent;
    // Not owned. Null until the RecipientAccessible constructor sets it and again after its
    // destructor.
    RecipientAccessible* owner;
};
struct QuillpostRecipientAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};

static void quillpost_recipient_accessible_text_init(AtkTextIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuillpostRecipientAccessible, quillpost_recipient_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, quillpost_recipient_accessible_text_init))

namespace {

RecipientAccessible* OwnerOf(gpointer object) { return reinterpret_cast<QuillpostRecipientAccessible*>(object)->owner; }

RecipientEdit* EditOf(gpointer object) {
    RecipientAccessible* owner = OwnerOf(object);
    return owner ? &owner->Edit() : nullptr;
}

// Character offsets of the caret and the selection within the shown text.
struct Positions {
    long caret = 0;
    long start = 0;
    long end = 0;
};

Positions PositionsIn(const RecipientEdit& edit, const RecipientAccessible::Shown& shown) {
    const std::string& whole = edit.GetText();
    // `shown.start` is a byte offset into the whole text; the edit's positions are in characters.
    const long first = Utf8CharCount(std::string_view(whole).substr(0, shown.start));
    const long length = Utf8CharCount(shown.text);
    long from = 0, to = 0;
    edit.GetSelection(&from, &to);
    // With the shown part starting at character 10 and 5 long, an edit position of 12 becomes 2, 3
    // becomes 0 and 40 becomes 5. A selection wholly outside the shown part thus collapses to an
    // empty one.
    const auto clamp = [&](long index) { return std::clamp(index - first, 0L, length); };
    return {clamp(edit.GetInsertionPoint()), clamp(from), clamp(to)};
}

gchar* Slice(const std::string& text, gint start, gint end) {
    const long length = Utf8CharCount(text);
    // ATK passes a negative end, usually -1, for "up to the end of the text".
    if (end < 0 || end > length) end = static_cast<gint>(length);
    if (start < 0) start = 0;
    if (start > end) start = end;
    const std::size_t from = Utf8ByteOfChar(text, start);
    const std::size_t to = Utf8ByteOfChar(text, end);
    // A new string, which the ATK caller frees with g_free.
    return g_strndup(text.data() + from, to - from);
}

gchar* GetText(AtkText* text, gint start, gint end) {
    RecipientAccessible* owner = OwnerOf(text);
    return owner ? Slice(owner->ShownText().text, start, end) : g_strdup("");
}

gint GetCharacterCount(AtkText* text) {
    RecipientAccessible* owner = OwnerOf(text);
    return owner ? static_cast<gint>(Utf8CharCount(owner->ShownText().text)) : 0;
}

gint GetCaretOffset(AtkText* text) {
    RecipientEdit* edit = EditOf(text);
    return edit ? static_cast<gint>(PositionsIn(*edit, OwnerOf(text)->ShownText()).caret) : 0;
}

gboolean SetCaretOffset(AtkText* text, gint offset) {
    RecipientEdit* edit = EditOf(text);
    if (!edit) return FALSE;
    const auto shown = OwnerOf(text)->ShownText();
    const long first = Utf8CharCount(std::string_view(edit->GetText()).substr(0, shown.start));
    // The reverse of PositionsIn: offset 2 in a part that starts at character 10 is position 12 in
    // the edit.
    edit->SetInsertionPoint(first + offset);
    return TRUE;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    RecipientAccessible* owner = OwnerOf(text);
    if (!owner) return 0;
    const std::string shown = owner->ShownText().text;
    const std::size_t byte = Utf8ByteOfChar(shown, offset);
    // An offset at the end of the text has no character and gives 0.
    return byte < shown.size() ? g_utf8_get_char(shown.data() + byte) : 0;
}

gint GetNSelections(AtkText* text) {
    RecipientEdit* edit = EditOf(text);
    if (!edit) return 0;
    const Positions at = PositionsIn(*edit, OwnerOf(text)->ShownText());
    return at.start != at.end ? 1 : 0;
}

gchar* GetSelection(AtkText* text, gint n, gint* start, gint* end) {
    *start = *end = 0;
    RecipientEdit* edit = EditOf(text);
    // The edit has one selection at most, so 0 is the only valid number.
    if (!edit || n != 0) return nullptr;
    const auto shown = OwnerOf(text)->ShownText();
    const Positions at = PositionsIn(*edit, shown);
    if (at.start == at.end) return nullptr;
    *start = static_cast<gint>(at.start);
    *end = static_cast<gint>(at.end);
    return Slice(shown.text, *start, *end);
}

gboolean SetSelection(AtkText* text, gint n, gint start, gint end) {
    RecipientEdit* edit = EditOf(text);
    if (!edit || n != 0) return FALSE;
    const auto shown = OwnerOf(text)->ShownText();
    const long first = Utf8CharCount(std::string_view(edit->GetText()).substr(0, shown.start));
    edit->SetSelection(first + start, first + end);
    return TRUE;
}

// There is only one selection, so adding one replaces what was selected before.
gboolean AddSelection(AtkText* text, gint start, gint end) { return SetSelection(text, 0, start, end); }

gboolean RemoveSelection(AtkText* text, gint n) {
    RecipientEdit* edit = EditOf(text);
    if (!edit || n != 0) return FALSE;
    edit->SelectNone();
    return TRUE;
}

// The piece of the text at an offset: a character, a word (between blanks,
// commas and semicolons), or, the field having one line, all of it.
gchar* StringAt(AtkText* text, gint offset, bool character, bool word, gint* start, gint* end) {
    RecipientAccessible* owner = OwnerOf(text);
    const std::string shown = owner ? owner->ShownText().text : std::string();
    const gint length = static_cast<gint>(Utf8CharCount(shown));
    // Keeps the offset within the text; the length itself is allowed and stands for the position
    // after the last character.
    offset = std::clamp(offset, 0, length);
    if (character) {
        *start = offset;
        *end = std::min(offset + 1, length);
    } else if (word) {
        // In "ann, bob" offset 1 gives "ann", from 0 to 3. Offset 3, the comma, gives "ann" too,
        // because the start moves back over it; offset 4, the blank, gives an empty piece.
        const auto separator = [&](gint index) {
            const gunichar c = GetCharacterAtOffset(text, index);
            return c == ' ' || c == ',' || c == ';' || c == '\t';
        };
        *start = offset;
        while (*start > 0 && !separator(*start - 1)) --*start;
        *end = offset;
        while (*end < length && !separator(*end)) ++*end;
    } else {
        *start = 0;
        *end = length;
    }
    return Slice(shown, *start, *end);
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    // A granularity other than character or word falls through to the whole line.
    return StringAt(text, offset, granularity == ATK_TEXT_GRANULARITY_CHAR, granularity == ATK_TEXT_GRANULARITY_WORD,
                    start, end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return StringAt(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR,
                    boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END, start, end);
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(quillpost_recipient_accessible_parent_class)->ref_state_set(object);
    if (RecipientEdit* edit = EditOf(object); edit && edit->IsEditable()) {
        atk_state_set_add_state(states, ATK_STATE_EDITABLE);
    }
    atk_state_set_add_state(states, ATK_STATE_SINGLE_LINE);
    return states;
}

}  // namespace

static void quillpost_recipient_accessible_class_init(QuillpostRecipientAccessibleClass* type) {
    ATK_OBJECT_CLASS(type)->ref_state_set = RefStateSet;
}

// Keeps the calls on their path without an owner until the constructor has filled it in.
static void quillpost_recipient_accessible_init(QuillpostRecipientAccessible* self) { self->owner = nullptr; }

static void quillpost_recipient_accessible_text_init(AtkTextIface* iface) {
    iface->get_text = GetText;
    iface->get_character_count = GetCharacterCount;
    iface->get_caret_offset = GetCaretOffset;
    iface->set_caret_offset = SetCaretOffset;
    iface->get_character_at_offset = GetCharacterAtOffset;
    iface->get_n_selections = GetNSelections;
    iface->get_selection = GetSelection;
    iface->set_selection = SetSelection;
    iface->add_selection = AddSelection;
    iface->remove_selection = RemoveSelection;
    iface->get_text_at_offset = GetTextAtOffset;
    iface->get_string_at_offset = GetStringAtOffset;
}

namespace quillpost {

RecipientAccessible::RecipientAccessible(RecipientEdit& edit) : edit_(edit) {
    auto* widget = static_cast<GtkWidget*>(edit.GetHandle());
    if (!widget) return;
    AtkObject* accessible =
        ATK_OBJECT(g_object_new(quillpost_recipient_accessible_get_type(), "widget", widget, nullptr));
    accessible_ = accessible;
    // Set before the object is initialized and attached, so that a call coming in from then on
    // finds its owner.
    reinterpret_cast<QuillpostRecipientAccessible*>(accessible)->owner = this;
    atk_object_initialize(accessible, widget);
    atk_object_set_role(accessible, ATK_ROLE_TEXT);
    // The widget's class would make a plain panel for it.
    AttachOwnAccessible(widget, accessible);
    // The starting point for Update: text already there is not announced as inserted.
    shown_ = ShownText();
}

RecipientAccessible::~RecipientAccessible() {
    // Others may still hold the object and call it, so it must forget its owner. The pointer has
    // no reference of its own; the widget's keeps the object alive, so this must run before the
    // widget goes.
    if (accessible_) reinterpret_cast<QuillpostRecipientAccessible*>(accessible_)->owner = nullptr;
}

void RecipientAccessible::SetName(const std::string& name) {
    if (accessible_) atk_object_set_name(static_cast<AtkObject*>(accessible_), name.c_str());
}

void RecipientAccessible::Update() {
    if (!accessible_) return;
    Shown now = ShownText();
    if (now.start != shown_.start || now.text != shown_.text) {
        // Only the part that differs is announced.
        const std::string& before = shown_.text;
        const std::string& after = now.text;
        std::size_t prefix = 0;
        // Equal leading bytes count only while the shown part starts at the same place. The prefix
        // then steps back to a character boundary: two letters that share their first UTF-8 byte
        // would otherwise be split.
        if (now.start == shown_.start) {
            while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
            while (prefix > 0 && prefix < before.size() && IsContinuation(before[prefix])) --prefix;
        }
        // The common tail may not overlap the prefix: from "aa" to "aaa" the prefix is 2 and the
        // suffix 0, so one "a" is inserted at 2. It too is shortened to a character boundary.
        std::size_t suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
               before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
            ++suffix;
        }
        while (suffix > 0 && IsContinuation(before[before.size() - suffix])) --suffix;
        const auto at = static_cast<gint>(Utf8CharCount(std::string_view(before).substr(0, prefix)));
        const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
        const std::string inserted = after.substr(prefix, after.size() - prefix - suffix);
        // `before` and `after` refer to the strings changed by this move, so the removed and
        // inserted pieces were copied out first.
        shown_ = std::move(now);
        // Removal comes before insertion at the same offset; applied in this order, the two turn
        // the old text into the new one.
        if (!removed.empty()) {
            g_signal_emit_by_name(accessible_, "text-remove", at, static_cast<gint>(Utf8CharCount(removed)),
                                  removed.c_str());
        }
        if (!inserted.empty()) {
            g_signal_emit_by_name(accessible_, "text-insert", at, static_cast<gint>(Utf8CharCount(inserted)),
                                  inserted.c_str());
        }
    }
    const Positions at = PositionsIn(edit_, shown_);
    if (at.caret != caret_) {
        caret_ = at.caret;
        g_signal_emit_by_name(accessible_, "text-caret-moved", static_cast<gint>(at.caret));
    }
    if (at.start != selectionStart_ || at.end != selectionEnd_) {
        const bool had = selectionStart_ != selectionEnd_;
        selectionStart_ = at.start;
        selectionEnd_ = at.end;
        // A caret without a selection also moves both ends, so the signal is sent only if there
        // was or now is something selected.
        if (had || at.start != at.end) g_signal_emit_by_name(accessible_, "text-selection-changed");
    }
}

}  // namespace quillpost
