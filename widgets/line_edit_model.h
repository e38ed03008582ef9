#pragma once

// The text, caret, selection, undo and horizontal scroll of a single-line edit
// field that may hold megabytes. Positions are byte offsets into the UTF-8
// text and always fall on a code point boundary; lengths and limits count code
// points. Nothing here measures the whole text: scrolling is anchored at the
// first visible code point and only about one field width of text around the
// caret is ever measured.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// Valid UTF-8 for a single-line field: every ill-formed byte becomes U+FFFD,
// and each line break (CR LF, CR or LF) becomes `lineBreakReplacement`.
std::string FoldToSingleLine(std::string_view text, std::string_view lineBreakReplacement);

// Code points in valid UTF-8.
std::size_t CountCodePoints(std::string_view utf8);

// Pixel measure of text, supplied by the window (or a fixed table in tests).
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Fills `ends` with one entry per code point of `utf8`: the x offset of the
    // code point's right edge when the text is drawn from x = 0.
    virtual void Measure(std::string_view utf8, std::vector<int>& ends) const = 0;
};

// The measured slice of text in view: boundaries[i] is a byte offset, x[i] its
// pixel offset from the field's text origin. It starts at the view start and
// reaches the first boundary at or beyond the field width (or the text's end).
struct VisibleRun {
    std::vector<std::size_t> boundaries;
    std::vector<int> x;

    std::size_t Begin() const { return boundaries.front(); }
    std::size_t End() const { return boundaries.back(); }
    // The x of a boundary inside the run, or -1 when the run does not hold it.
    int XOf(std::size_t offset) const;
    // The boundary nearest to pixel x (clamped to the run).
    std::size_t HitTest(int x) const;
};

enum class CaretMove { Left, Right, WordLeft, WordRight, Home, End };

// How an edit joins the undo history: consecutive typing and consecutive
// deletions in one direction merge into one step.
enum class EditKind { Typing, Paste, DeleteBackward, DeleteForward, Other };

class LineEditModel {
public:
    static constexpr std::size_t kNoLimit = 0;

    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }
    // Length in code points.
    std::size_t Length() const { return length_; }
    bool IsEmpty() const { return text_.empty(); }
    // Changes each time the text changes.
    std::uint64_t Revision() const { return revision_; }

    // Replaces the whole text (folded to one line), puts the caret at the end
    // and forgets the undo history. Not limited by the maximum length, as a
    // program may hold more than a user may type.
    void SetText(std::string_view text);

    // Characters a user may have in the field; kNoLimit for none. Text already
    // longer is kept.
    void SetMaxLength(std::size_t codePoints) { maxLength_ = codePoints; }
    std::size_t MaxLength() const { return maxLength_; }

    // Line breaks in inserted text become this (a space unless changed).
    void SetLineBreakReplacement(std::string_view replacement);

    std::size_t Caret() const { return caret_; }
    std::size_t Anchor() const { return anchor_; }
    std::size_t SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool HasSelection() const { return caret_ != anchor_; }
    std::string_view SelectedText() const;

    // Offsets are snapped back to a code point boundary and clamped to the text.
    void SetCaret(std::size_t offset, bool extendSelection);
    void Select(std::size_t anchor, std::size_t caret);
    void SelectAll() { Select(0, text_.size()); }
    void MoveCaret(CaretMove move, bool extendSelection);
    // The run of word characters, blanks or punctuation around the offset.
    void SelectWordAt(std::size_t offset);

    // Edits of the user. Each returns true when the text changed; `truncated`
    // tells that the maximum length cut or refused the inserted text.
    struct EditResult {
        bool changed = false;
        bool truncated = false;
    };
    EditResult ReplaceSelection(std::string_view text, EditKind kind);
    bool DeleteBackward(bool wholeWord);
    bool DeleteForward(bool wholeWord);
    bool DeleteSelection();

    // A program's edit of [from, to): not limited by the maximum length, but
    // undoable. The caret goes to the end of the inserted text.
    void Replace(std::size_t from, std::size_t to, std::string_view text);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();
    // Stops the next typing from joining the current undo step.
    void SealUndoStep() { sealed_ = true; }

    // Conversions between code point indexes and byte offsets. Cheap near the
    // previous conversion, the start and the end.
    std::size_t OffsetToIndex(std::size_t offset) const;
    std::size_t IndexToOffset(std::size_t index) const;

    std::size_t NextBoundary(std::size_t offset) const;
    std::size_t PrevBoundary(std::size_t offset) const;
    std::size_t SnapToBoundary(std::size_t offset) const;

    // Horizontal scroll: the byte offset of the first code point in view.
    std::size_t ViewStart() const { return viewStart_; }
    // Measures the text in view for a field `width` pixels wide.
    VisibleRun Layout(const TextMeasurer& measurer, int width) const;
    // Scrolls so that the caret is in view with `caretWidth` pixels to spare
    // and no empty room is left at the right while text is hidden at the left.
    void ScrollToCaret(const TextMeasurer& measurer, int width, int caretWidth);
    // Scrolls so that `offset` is in view, as when dragging past an edge.
    void ScrollToShow(std::size_t offset, const TextMeasurer& measurer, int width, int caretWidth);

private:
    struct UndoStep {
        std::size_t offset = 0;
        std::string removed;
        std::string inserted;
        std::size_t caretBefore = 0;
        std::size_t anchorBefore = 0;
        EditKind kind = EditKind::Other;
    };

    // The one place where the text changes.
    void Splice(std::size_t offset, std::size_t length, std::string_view insert);
    void Record(std::size_t offset, std::string_view removed, std::string_view inserted, EditKind kind,
                std::size_t caretBefore, std::size_t anchorBefore);
    void TrimUndo();
    std::size_t WordLeftOf(std::size_t offset) const;
    std::size_t WordRightOf(std::size_t offset) const;
    // The start offset from which text up to `end` fills at most `width` pixels.
    std::size_t FitBackward(std::size_t end, const TextMeasurer& measurer, int width) const;
    void MeasureSlice(std::size_t begin, std::size_t end, const TextMeasurer& measurer, VisibleRun& run) const;

    std::string text_;
    std::size_t length_ = 0;
    std::uint64_t revision_ = 0;
    std::size_t maxLength_ = kNoLimit;
    std::string lineBreakReplacement_ = " ";
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t viewStart_ = 0;

    std::deque<UndoStep> undo_;
    std::vector<UndoStep> redo_;
    std::size_t undoBytes_ = 0;
    bool sealed_ = true;

    // The last index conversion, as a starting point for the next one.
    mutable std::size_t hintOffset_ = 0;
    mutable std::size_t hintIndex_ = 0;
};

}  // namespace quillpost
