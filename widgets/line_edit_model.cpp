#include "widgets/line_edit_model.h"

#include <algorithm>

#include "platform/text.h"

namespace quillpost {

namespace {

// Merged typing or deleting counts as one step, so this is not a limit on keystrokes.
constexpr std::size_t kUndoSteps = 100;
// Undo keeps whole pasted texts; past this many bytes the oldest steps go.
constexpr std::size_t kUndoBytes = 64u << 20;
// Text measured at a time when looking for a field width of code points; the
// slice grows up to the cap only for runs of (nearly) zero-width characters.
constexpr std::size_t kFirstSlice = 512;
constexpr std::size_t kMaxSlice = 256u << 10;

// Three bytes stand in for one bad byte, so folded text can be longer than its input.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF. Any other byte starts a code point in
// valid UTF-8, which is what lets the boundary functions work without decoding.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Needs pos at the first byte of a complete, valid sequence, as nothing is checked here. For the
// bytes C3 A9 the result is (0x03 << 6) | 0x29 = 0xE9. Folding on every way into the text and
// boundary-only offsets keep this true.
char32_t DecodeAt(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
    if (lead < 0xF0) return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F);
}

enum class CharClass { Word, Blank, Punctuation };

// Apart from the two wide or non-breaking blanks, everything from 0x80 up is a word character, so
// accented letters do not split a word, and neither does non-ASCII punctuation.
CharClass ClassOf(char32_t c) {
    if (c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000) return CharClass::Blank;
    if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return CharClass::Word;
    return CharClass::Punctuation;
}

// Byte length of the first `count` code points of valid UTF-8.
std::size_t PrefixBytes(std::string_view utf8, std::size_t count) {
    // Stops after count code points, so the cost depends on count and not on the text. With one,
    // two and three byte characters in a row, a count of 2 gives 3 bytes; a count beyond the end
    // gives the whole size.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < utf8.size(); ++i) {
        ++pos;
        while (pos < utf8.size() && IsContinuation(static_cast<unsigned char>(utf8[pos]))) ++pos;
    }
    return pos;
}

}  // namespace

std::string FoldToSingleLine(std::string_view text, std::string_view lineBreakReplacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy plain ASCII runs in one go: pasted address lists are mostly that.
        std::size_t run = pos;
        while (run < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[run]);
            if (c >= 0x80 || c == '\r' || c == '\n') break;
            ++run;
        }
        out.append(text, pos, run - pos);
        pos = run;
        if (pos >= text.size()) break;
        const char c = text[pos];
        if (c == '\r' || c == '\n') {
            out.append(lineBreakReplacement);
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            out.append(kReplacementCharacter);
            ++pos;
        } else {
            out.append(text, pos, length);
            pos += length;
        }
    }
    return out;
}

// Counts the bytes that start a code point. Counts of adjacent pieces add up as long as the cut
// lies on a boundary, which Splice and the index conversions rely on.
std::size_t CountCodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += !IsContinuation(static_cast<unsigned char>(c));
    return count;
}

// The binary search works because boundaries rise strictly. An offset before the run lands on the
// first entry, fails the comparison and gives -1 like one behind the run.
int VisibleRun::XOf(std::size_t offset) const {
    const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    if (it == boundaries.end() || *it != offset) return -1;
    return x[static_cast<std::size_t>(it - boundaries.begin())];
}

std::size_t VisibleRun::HitTest(int px) const {
    // The first boundary whose x is at or past px, then the nearer of it and the one before.
    const auto it = std::lower_bound(x.begin(), x.end(), px);
    // These two returns clamp to the run and also guarantee that i - 1 and i are valid below. The
    // run must hold at least one boundary, which MeasureSlice provides.
    if (it == x.begin()) return boundaries.front();
    if (it == x.end()) return boundaries.back();
    const std::size_t i = static_cast<std::size_t>(it - x.begin());
    // A tie goes to the right: with boundaries at x = 0 and 10, px 4 gives the left one and px 5
    // the right one.
    return (px - x[i - 1] < x[i] - px) ? boundaries[i - 1] : boundaries[i];
}

void LineEditModel::SetText(std::string_view text) {
    text_ = FoldToSingleLine(text, lineBreakReplacement_);
    length_ = CountCodePoints(text_);
    ++revision_;
    caret_ = anchor_ = 0;
    viewStart_ = 0;
    hintOffset_ = hintIndex_ = 0;
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
    sealed_ = true;
}

void LineEditModel::SetLineBreakReplacement(std::string_view replacement) {
    // The replacement itself must not hold a line break or it would be folded again.
    lineBreakReplacement_ = FoldToSingleLine(replacement, " ");
}

std::string_view LineEditModel::SelectedText() const {
    return std::string_view(text_).substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

// At the end of the text the result stays there, so callers that loop must test for the end
// themselves.
std::size_t LineEditModel::NextBoundary(std::size_t offset) const {
    if (offset >= text_.size()) return text_.size();
    ++offset;
    while (offset < text_.size() && IsContinuation(static_cast<unsigned char>(text_[offset]))) ++offset;
    return offset;
}

std::size_t LineEditModel::PrevBoundary(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && IsContinuation(static_cast<unsigned char>(text_[offset]))) --offset;
    return offset;
}

std::size_t LineEditModel::SnapToBoundary(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && IsContinuation(static_cast<unsigned char>(text_[offset]))) --offset;
    return offset;
}

void LineEditModel::SetCaret(std::size_t offset, bool extendSelection) {
    caret_ = SnapToBoundary(offset);
    if (!extendSelection) anchor_ = caret_;
    sealed_ = true;
}

void LineEditModel::Select(std::size_t anchor, std::size_t caret) {
    anchor_ = SnapToBoundary(anchor);
    caret_ = SnapToBoundary(caret);
    sealed_ = true;
}

// Skips what is not a word, then the word itself, and ends at its start. In "foo  bar." offset 9
// passes the full stop to 8 and then the word to 5.
std::size_t LineEditModel::WordLeftOf(std::size_t offset) const {
    while (offset > 0 && ClassOf(DecodeAt(text_, PrevBoundary(offset))) != CharClass::Word)
        offset = PrevBoundary(offset);
    while (offset > 0 && ClassOf(DecodeAt(text_, PrevBoundary(offset))) == CharClass::Word)
        offset = PrevBoundary(offset);
    return offset;
}

std::size_t LineEditModel::WordRightOf(std::size_t offset) const {
    while (offset < text_.size() && ClassOf(DecodeAt(text_, offset)) != CharClass::Word) offset = NextBoundary(offset);
    while (offset < text_.size() && ClassOf(DecodeAt(text_, offset)) == CharClass::Word) offset = NextBoundary(offset);
    return offset;
}

void LineEditModel::MoveCaret(CaretMove move, bool extendSelection) {
    std::size_t target = caret_;
    switch (move) {
        case CaretMove::Left:
            target = (HasSelection() && !extendSelection) ? SelectionStart() : PrevBoundary(caret_);
            break;
        case CaretMove::Right:
            target = (HasSelection() && !extendSelection) ? SelectionEnd() : NextBoundary(caret_);
            break;
        case CaretMove::WordLeft: target = WordLeftOf(caret_); break;
        case CaretMove::WordRight: target = WordRightOf(caret_); break;
        case CaretMove::Home: target = 0; break;
        case CaretMove::End: target = text_.size(); break;
    }
    SetCaret(target, extendSelection);
}

void LineEditModel::SelectWordAt(std::size_t offset) {
    if (text_.empty()) return;
    offset = SnapToBoundary(offset);
    // Behind the last character there is nothing to classify, so the last character decides. The
    // check for empty text above makes sure there is one.
    if (offset == text_.size()) offset = PrevBoundary(offset);
    const CharClass kind = ClassOf(DecodeAt(text_, offset));
    std::size_t begin = offset;
    while (begin > 0 && ClassOf(DecodeAt(text_, PrevBoundary(begin))) == kind) begin = PrevBoundary(begin);
    std::size_t end = NextBoundary(offset);
    while (end < text_.size() && ClassOf(DecodeAt(text_, end)) == kind) end = NextBoundary(end);
    Select(begin, end);
}

void LineEditModel::Splice(std::size_t offset, std::size_t length, std::string_view insert) {
    const std::size_t removedPoints = CountCodePoints(std::string_view(text_).substr(offset, length));
    const std::size_t insertedPoints = CountCodePoints(insert);
    text_.replace(offset, length, insert);
    length_ = length_ - removedPoints + insertedPoints;
    ++revision_;

    // Offsets behind the edit move with the text; offsets inside it go to its start.
    const auto follow = [&](std::size_t& at) {
        if (at <= offset) return;
        at = at >= offset + length ? at - length + insert.size() : offset;
    };
    follow(caret_);
    follow(anchor_);
    follow(viewStart_);
    if (hintOffset_ > offset) {
        if (hintOffset_ >= offset + length) {
            hintOffset_ = hintOffset_ - length + insert.size();
            hintIndex_ = hintIndex_ - removedPoints + insertedPoints;
        } else {
            hintOffset_ = hintIndex_ = 0;
        }
    }
}

void LineEditModel::TrimUndo() {
    while (undo_.size() > kUndoSteps || (undo_.size() > 1 && undoBytes_ > kUndoBytes)) {
        undoBytes_ -= undo_.front().removed.size() + undo_.front().inserted.size();
        undo_.pop_front();
    }
}

void LineEditModel::Record(std::size_t offset, std::string_view removed, std::string_view inserted, EditKind kind,
                           std::size_t caretBefore, std::size_t anchorBefore) {
    redo_.clear();
    if (!sealed_ && !undo_.empty()) {
        UndoStep& last = undo_.back();
        const bool typingOn = kind == EditKind::Typing && last.kind == kind && removed.empty() &&
                              last.offset + last.inserted.size() == offset &&
                              // A blank after a word starts a new step, so undo goes word by word.
                              !(inserted == " " && !last.inserted.empty() && last.inserted.back() != ' ');
        const bool backspacingOn = kind == EditKind::DeleteBackward && last.kind == kind && last.inserted.empty() &&
                                   offset + removed.size() == last.offset;
        const bool deletingOn =
            kind == EditKind::DeleteForward && last.kind == kind && last.inserted.empty() && offset == last.offset;
        if (typingOn || backspacingOn || deletingOn) {
            if (typingOn) last.inserted.append(inserted);
            if (backspacingOn) {
                last.removed.insert(0, removed);
                last.offset = offset;
            }
            if (deletingOn) last.removed.append(removed);
            undoBytes_ += removed.size() + inserted.size();
            TrimUndo();
            return;
        }
    }
    undo_.push_back(UndoStep{offset, std::string(removed), std::string(inserted), caretBefore, anchorBefore, kind});
    undoBytes_ += removed.size() + inserted.size();
    TrimUndo();
    sealed_ = !(kind == EditKind::Typing || kind == EditKind::DeleteBackward || kind == EditKind::DeleteForward);
}

LineEditModel::EditResult LineEditModel::ReplaceSelection(std::string_view text, EditKind kind) {
    EditResult result;
    std::string insert = FoldToSingleLine(text, lineBreakReplacement_);
    if (maxLength_ != kNoLimit) {
        const std::size_t selected = CountCodePoints(SelectedText());
        const std::size_t kept = length_ - selected;
        const std::size_t room = maxLength_ > kept ? maxLength_ - kept : 0;
        // Count only as far as the room: a paste may be far longer than the limit.
        const std::size_t fits = PrefixBytes(insert, room);
        if (fits < insert.size()) {
            result.truncated = true;
            insert.resize(fits);
            if (insert.empty()) return result;
        }
    }
    if (insert.empty() && !HasSelection()) return result;
    const std::size_t start = SelectionStart();
    const std::size_t end = SelectionEnd();
    Record(start, std::string_view(text_).substr(start, end - start), insert, kind, caret_, anchor_);
    Splice(start, end - start, insert);
    caret_ = anchor_ = start + insert.size();
    result.changed = true;
    return result;
}

bool LineEditModel::DeleteSelection() {
    if (!HasSelection()) return false;
    // Empty text passes the length limit, so a selection can be deleted even from a text that is
    // too long.
    return ReplaceSelection({}, EditKind::Other).changed;
}

bool LineEditModel::DeleteBackward(bool wholeWord) {
    if (HasSelection()) return DeleteSelection();
    if (caret_ == 0) return false;
    const std::size_t from = wholeWord ? WordLeftOf(caret_) : PrevBoundary(caret_);
    Record(from, std::string_view(text_).substr(from, caret_ - from), {}, EditKind::DeleteBackward, caret_, anchor_);
    Splice(from, caret_ - from, {});
    caret_ = anchor_ = from;
    return true;
}

bool LineEditModel::DeleteForward(bool wholeWord) {
    if (HasSelection()) return DeleteSelection();
    if (caret_ >= text_.size()) return false;
    const std::size_t to = wholeWord ? WordRightOf(caret_) : NextBoundary(caret_);
    Record(caret_, std::string_view(text_).substr(caret_, to - caret_), {}, EditKind::DeleteForward, caret_, anchor_);
    Splice(caret_, to - caret_, {});
    anchor_ = caret_;
    return true;
}

void LineEditModel::Replace(std::size_t from, std::size_t to, std::string_view text) {
    from = SnapToBoundary(from);
    to = SnapToBoundary(to);
    if (to < from) std::swap(from, to);
    const std::string insert = FoldToSingleLine(text, lineBreakReplacement_);
    if (insert.empty() && from == to) return;
    sealed_ = true;
    Record(from, std::string_view(text_).substr(from, to - from), insert, EditKind::Other, caret_, anchor_);
    Splice(from, to - from, insert);
    caret_ = anchor_ = from + insert.size();
}

bool LineEditModel::Undo() {
    if (undo_.empty()) return false;
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    undoBytes_ -= step.removed.size() + step.inserted.size();
    Splice(step.offset, step.inserted.size(), step.removed);
    caret_ = std::min(step.caretBefore, text_.size());
    anchor_ = std::min(step.anchorBefore, text_.size());
    redo_.push_back(std::move(step));
    sealed_ = true;
    return true;
}

bool LineEditModel::Redo() {
    if (redo_.empty()) return false;
    UndoStep step = std::move(redo_.back());
    redo_.pop_back();
    Splice(step.offset, step.removed.size(), step.inserted);
    caret_ = anchor_ = step.offset + step.inserted.size();
    undoBytes_ += step.removed.size() + step.inserted.size();
    undo_.push_back(std::move(step));
    TrimUndo();
    sealed_ = true;
    return true;
}

std::size_t LineEditModel::OffsetToIndex(std::size_t offset) const {
    offset = SnapToBoundary(offset);
    std::size_t index;
    const std::size_t fromHint = offset > hintOffset_ ? offset - hintOffset_ : hintOffset_ - offset;
    const std::size_t fromEnd = text_.size() - offset;
    if (offset <= fromHint && offset <= fromEnd) {
        index = CountCodePoints(std::string_view(text_).substr(0, offset));
    } else if (fromHint <= fromEnd) {
        index = offset >= hintOffset_
                    ? hintIndex_ + CountCodePoints(std::string_view(text_).substr(hintOffset_, fromHint))
                    : hintIndex_ - CountCodePoints(std::string_view(text_).substr(offset, fromHint));
    } else {
        index = length_ - CountCodePoints(std::string_view(text_).substr(offset));
    }
    hintOffset_ = offset;
    hintIndex_ = index;
    return index;
}

std::size_t LineEditModel::IndexToOffset(std::size_t index) const {
    index = std::min(index, length_);
    std::size_t offset = 0;
    std::size_t at = 0;
    const std::size_t fromHint = index > hintIndex_ ? index - hintIndex_ : hintIndex_ - index;
    if (fromHint < index) {
        offset = hintOffset_;
        at = hintIndex_;
    }
    if (length_ - index < std::min(index, fromHint)) {
        offset = text_.size();
        at = length_;
    }
    for (; at < index; ++at) offset = NextBoundary(offset);
    for (; at > index; --at) offset = PrevBoundary(offset);
    hintOffset_ = offset;
    hintIndex_ = index;
    return offset;
}

// Fills run with one more entry than the slice has code points, as the left edge of the first is
// included at x = 0. Both ends must be boundaries, or the loop would step past end.
void LineEditModel::MeasureSlice(std::size_t begin, std::size_t end, const TextMeasurer& measurer,
                                 VisibleRun& run) const {
    const std::string_view slice = std::string_view(text_).substr(begin, end - begin);
    std::vector<int> ends;
    measurer.Measure(slice, ends);
    run.boundaries.clear();
    run.x.clear();
    run.boundaries.push_back(begin);
    run.x.push_back(0);
    std::size_t offset = begin;
    std::size_t i = 0;
    while (offset < end) {
        offset = NextBoundary(offset);
        // Keep x non-decreasing even if a measurer reorders (bidirectional text).
        const int x = i < ends.size() ? ends[i] : run.x.back();
        run.boundaries.push_back(offset);
        run.x.push_back(std::max(x, run.x.back()));
        ++i;
    }
}

VisibleRun LineEditModel::Layout(const TextMeasurer& measurer, int width) const {
    VisibleRun run;
    const std::size_t begin = SnapToBoundary(viewStart_);
    for (std::size_t slice = kFirstSlice;; slice *= 4) {
        const std::size_t end = SnapToBoundary(std::min(text_.size(), begin + slice));
        MeasureSlice(begin, end == begin ? NextBoundary(begin) : end, measurer, run);
        if (run.x.back() >= width || run.End() >= text_.size() || slice >= kMaxSlice) break;
    }
    const auto past = std::lower_bound(run.x.begin(), run.x.end(), width);
    if (past != run.x.end()) {
        const auto keep = static_cast<std::size_t>(past - run.x.begin()) + 1;
        run.x.resize(keep);
        run.boundaries.resize(keep);
    }
    return run;
}

// Measures a slice that ends at `end` and drops code points from its left until the rest fits.
// With x = 0, 10, 20, 30, 40 and a width of 25, the rest is 40, 30, then 20, so the third boundary
// is returned.
std::size_t LineEditModel::FitBackward(std::size_t end, const TextMeasurer& measurer, int width) const {
    if (end == 0) return 0;
    VisibleRun run;
    for (std::size_t slice = kFirstSlice;; slice *= 4) {
        const std::size_t begin = SnapToBoundary(end > slice ? end - slice : 0);
        MeasureSlice(begin, end, measurer, run);
        const int total = run.x.back();
        std::size_t i = 0;
        while (i + 1 < run.x.size() && total - run.x[i] > width) ++i;
        // An i above 0 means the slice was wider than the field, so the start is found. At 0 the
        // whole slice fits and more text before it might too, hence the larger slice.
        if (i > 0 || begin == 0 || slice >= kMaxSlice) return run.boundaries[i];
    }
}

void LineEditModel::ScrollToCaret(const TextMeasurer& measurer, int width, int caretWidth) {
    ScrollToShow(caret_, measurer, width, caretWidth);
}

void LineEditModel::ScrollToShow(std::size_t offset, const TextMeasurer& measurer, int width, int caretWidth) {
    const int room = std::max(1, width - caretWidth);
    offset = SnapToBoundary(offset);
    viewStart_ = SnapToBoundary(viewStart_);
    if (offset < viewStart_) {
        // Leave some text before the caret in view, as other edits do.
        viewStart_ = FitBackward(offset, measurer, room / 4);
    } else {
        const VisibleRun run = Layout(measurer, width);
        const int x = run.XOf(offset);
        if (x < 0 || x > room) viewStart_ = FitBackward(offset, measurer, room);
    }
    if (viewStart_ > 0) {
        const VisibleRun run = Layout(measurer, width);
        if (run.End() >= text_.size() && run.x.back() < room)
            viewStart_ = std::min(viewStart_, FitBackward(text_.size(), measurer, room));
    }
}

}  // namespace quillpost
