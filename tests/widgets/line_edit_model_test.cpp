#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/line_edit_model.h"

namespace quillpost {
namespace {

// 10 px per ASCII character, 4 px for 'i', 16 px for anything else; counts
// what it is asked to measure.
class FixedMeasurer : public TextMeasurer {
public:
    void Measure(std::string_view utf8, std::vector<int>& ends) const override {
        measuredBytes += utf8.size();
        ends.clear();
        int x = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            if ((c & 0xC0) == 0x80) continue;
            x += c == 'i' ? 4 : (c < 0x80 ? 10 : 16);
            ends.push_back(x);
        }
    }
    mutable std::size_t measuredBytes = 0;
};

LineEditModel ModelWith(std::string_view text, std::size_t caret) {
    LineEditModel model;
    model.SetText(text);
    model.SetCaret(caret, false);
    return model;
}

void Type(LineEditModel& model, std::string_view text) {
    for (char c : text) model.ReplaceSelection(std::string(1, c), EditKind::Typing);
}

TEST(FoldToSingleLine, MakesValidUtf8OnOneLine) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in, replacement, out;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\rc\nd", " ", "a b c d"},
        {"a@x.org\r\nb@y.org\r\n", ", ", "a@x.org, b@y.org, "},
        {"\r\n\r\n", " ", "  "},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", " ", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xC3", " ", "a" + fffd},                            // cut at the end
        {"\xE2\x82z", " ", fffd + fffd + "z"},                 // cut in the middle
        {"\xC0\xAF", " ", fffd + fffd},                        // overlong
        {"\xED\xA0\x80", " ", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", " ", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\x80\xBF", " ", fffd + fffd},                        // stray continuation bytes
        {std::string("a\0b", 3), " ", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldToSingleLine(c.in, c.replacement), c.out) << c.in;
}

TEST(LineEditModel, SetTextFoldsAndCountsCodePoints) {
    LineEditModel model;
    model.SetText("a\xC3\xA9\n\xF0\x9F\x98\x80\xFF");
    EXPECT_EQ(model.Text(), "a\xC3\xA9 \xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(model.Length(), 5u);
    EXPECT_EQ(model.Caret(), 0u);
    EXPECT_FALSE(model.CanUndo());
}

TEST(LineEditModel, CaretMovesByCodePoint) {
    // a, e acute (2 bytes), euro (3), emoji (4), b
    LineEditModel model = ModelWith(
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "b",
        0);
    const std::vector<std::size_t> stops = {1, 3, 6, 10, 11, 11};
    for (std::size_t stop : stops) {
        model.MoveCaret(CaretMove::Right, false);
        EXPECT_EQ(model.Caret(), stop);
    }
    const std::vector<std::size_t> back = {10, 6, 3, 1, 0, 0};
    for (std::size_t stop : back) {
        model.MoveCaret(CaretMove::Left, false);
        EXPECT_EQ(model.Caret(), stop);
    }
    // Offsets inside a character snap back to its start.
    model.SetCaret(8, false);
    EXPECT_EQ(model.Caret(), 6u);
    model.Select(2, 12);
    EXPECT_EQ(model.Anchor(), 1u);
    EXPECT_EQ(model.Caret(), 11u);
}

TEST(LineEditModel, ArrowsCollapseOrExtendTheSelection) {
    LineEditModel model = ModelWith("abcdef", 0);
    model.Select(1, 4);
    model.MoveCaret(CaretMove::Left, false);
    EXPECT_EQ(model.Caret(), 1u);
    EXPECT_FALSE(model.HasSelection());
    model.Select(4, 1);
    model.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(model.Caret(), 4u);
    model.MoveCaret(CaretMove::End, true);
    EXPECT_EQ(model.SelectedText(), "ef");
    model.MoveCaret(CaretMove::Home, true);
    EXPECT_EQ(model.SelectedText(), "abcd");
    EXPECT_EQ(model.Anchor(), 4u);
}

TEST(LineEditModel, WordMovesStopAtWordEdges) {
    const std::string text = "Ann <ann.lee@x.org>, b\xC3\xA9@y";
    struct Case {
        CaretMove move;
        std::size_t from, to;
    };
    const std::vector<Case> cases = {
        {CaretMove::WordRight, 0, 3},   {CaretMove::WordRight, 3, 8},   {CaretMove::WordRight, 8, 12},
        {CaretMove::WordRight, 12, 14}, {CaretMove::WordRight, 21, 24}, {CaretMove::WordRight, 24, 26},
        {CaretMove::WordLeft, 26, 25},  {CaretMove::WordLeft, 25, 21},  {CaretMove::WordLeft, 12, 9},
        {CaretMove::WordLeft, 5, 0},    {CaretMove::WordLeft, 0, 0},    {CaretMove::WordRight, 27, 26},
    };
    for (const Case& c : cases) {
        LineEditModel model = ModelWith(text, c.from);
        model.MoveCaret(c.move, false);
        EXPECT_EQ(model.Caret(), c.to) << "from " << c.from;
    }
}

TEST(LineEditModel, DoubleClickSelectsTheRunAroundIt) {
    const std::string text = "ann@x.org,  b\xC3\xA9n@y";
    struct Case {
        std::size_t at;
        std::string selected;
    };
    const std::vector<Case> cases = {
        {1, "ann"}, {3, "@"}, {6, "org"}, {10, "  "}, {13, "b\xC3\xA9n"}, {21, "y"}, {0, "ann"},
    };
    for (const Case& c : cases) {
        LineEditModel model = ModelWith(text, 0);
        model.SelectWordAt(c.at);
        EXPECT_EQ(model.SelectedText(), c.selected) << "at " << c.at;
    }
}

TEST(LineEditModel, DeletesByCodePointAndByWord) {
    struct Case {
        std::size_t caret;
        bool backward, word;
        std::string after;
        std::size_t caretAfter;
    };
    const std::string text = "ann@x.org, b\xE2\x82\xAC";
    const std::vector<Case> cases = {
        {15, true, false, "ann@x.org, b", 12},
        {11, false, false, "ann@x.org, \xE2\x82\xAC", 11},
        {15, true, true, "ann@x.org, ", 11},
        {9, true, true, "ann@x., b\xE2\x82\xAC", 6},
        {0, false, true, "@x.org, b\xE2\x82\xAC", 0},
        {0, true, false, text, 0},
        {15, false, false, text, 15},
    };
    for (const Case& c : cases) {
        LineEditModel model = ModelWith(text, c.caret);
        if (c.backward) model.DeleteBackward(c.word);
        else model.DeleteForward(c.word);
        EXPECT_EQ(model.Text(), c.after) << c.caret;
        EXPECT_EQ(model.Caret(), c.caretAfter) << c.caret;
        EXPECT_EQ(model.Length(), CountCodePoints(c.after));
    }
}

TEST(LineEditModel, MaxLengthCountsCodePointsAndNeverCutsOne) {
    struct Case {
        std::string text;
        std::size_t selectFrom, selectTo;
        std::string insert;
        std::size_t max;
        std::string after;
        bool changed, truncated;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"abc", 3, 3,
         "d\xC3\xA9"
         "fgh",
         5, "abcd\xC3\xA9", true, true},
        {"abc", 3, 3, emoji + emoji, 4, "abc" + emoji, true, true},
        {"abcde", 5, 5, "x", 5, "abcde", false, true},
        {"abcde", 1, 4, "xyz" + emoji, 5, "axyze", true, true},
        {"abcde", 1, 4, "x", 5, "axe", true, false},
        {"ab", 2, 2, "c\r\nd", 4, "abc ", true, true},
        {"ab", 2, 2, "cd", LineEditModel::kNoLimit, "abcd", true, false},
    };
    for (const Case& c : cases) {
        LineEditModel model = ModelWith(c.text, 0);
        model.SetMaxLength(c.max);
        model.Select(c.selectFrom, c.selectTo);
        const auto result = model.ReplaceSelection(c.insert, EditKind::Paste);
        EXPECT_EQ(model.Text(), c.after) << c.insert;
        EXPECT_EQ(result.changed, c.changed) << c.insert;
        EXPECT_EQ(result.truncated, c.truncated) << c.insert;
        EXPECT_LE(model.Length(), c.max == 0 ? 100 : c.max);
    }
    // A program may set more than a user may type; typing then adds nothing.
    LineEditModel model;
    model.SetMaxLength(3);
    model.SetText("abcdef");
    EXPECT_EQ(model.Length(), 6u);
    model.SetCaret(6, false);
    EXPECT_FALSE(model.ReplaceSelection("g", EditKind::Typing).changed);
}

TEST(LineEditModel, UndoGroupsTypingWordByWordAndRestoresTheSelection) {
    LineEditModel model;
    Type(model, "ann@x.org bob@y.org");
    model.DeleteBackward(false);
    model.DeleteBackward(false);
    EXPECT_EQ(model.Text(), "ann@x.org bob@y.o");
    ASSERT_TRUE(model.Undo());  // both backspaces at once
    EXPECT_EQ(model.Text(), "ann@x.org bob@y.org");
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "ann@x.org");
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "");
    EXPECT_FALSE(model.Undo());
    ASSERT_TRUE(model.Redo());
    EXPECT_EQ(model.Text(), "ann@x.org");
    EXPECT_EQ(model.Caret(), 9u);

    // A caret move ends the step; undoing a paste over a selection brings the selection back.
    model.SetCaret(0, false);
    Type(model, "to:");
    model.Select(3, 6);
    model.ReplaceSelection("BOB", EditKind::Paste);
    EXPECT_EQ(model.Text(), "to:BOB@x.org");
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "to:ann@x.org");
    EXPECT_EQ(model.SelectedText(), "ann");
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "ann@x.org");
    EXPECT_TRUE(model.CanRedo());
    // A new edit drops what could be redone.
    Type(model, "!");
    EXPECT_FALSE(model.CanRedo());
}

TEST(LineEditModel, ForwardDeletesGroupAndProgramEditsAreUndoable) {
    LineEditModel model = ModelWith("abcdef", 1);
    model.DeleteForward(false);
    model.DeleteForward(false);
    EXPECT_EQ(model.Text(), "adef");
    model.Replace(4, 4, ", g@h");
    EXPECT_EQ(model.Text(), "adef, g@h");
    EXPECT_EQ(model.Caret(), 9u);
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "adef");
    ASSERT_TRUE(model.Undo());
    EXPECT_EQ(model.Text(), "abcdef");
    EXPECT_EQ(model.Caret(), 1u);
}

TEST(LineEditModel, IndexAndOffsetAgreeAfterEdits) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += (i % 7 == 0) ? "\xE2\x82\xAC" : (i % 11 == 0 ? "\xF0\x9F\x98\x80" : "a");
    LineEditModel model = ModelWith(text, 0);
    const auto checkAll = [&](const char* when) {
        // Walk in an order that uses the start, the end and the last conversion.
        std::vector<std::size_t> offsets;
        for (std::size_t o = 0; o <= model.Size(); o = model.NextBoundary(o)) {
            offsets.push_back(o);
            if (o == model.Size()) break;
        }
        const std::vector<std::size_t> order = {offsets.size() / 2,     0, offsets.size() - 1, offsets.size() / 3,
                                                offsets.size() / 3 + 1, 2, offsets.size() - 3};
        for (std::size_t i : order) {
            EXPECT_EQ(model.OffsetToIndex(offsets[i]), i) << when;
            EXPECT_EQ(model.IndexToOffset(i), offsets[i]) << when;
        }
        EXPECT_EQ(model.IndexToOffset(model.Length() + 5), model.Size()) << when;
    };
    checkAll("as set");
    model.OffsetToIndex(model.Size() / 2);  // a hint behind the next edit
    model.SetCaret(10, false);
    model.ReplaceSelection("\xC3\xA9\xC3\xA9", EditKind::Typing);
    checkAll("after an insert before the hint");
    model.Select(5, 40);
    model.DeleteSelection();
    checkAll("after a delete");
}

TEST(LineEditModel, ScrollFollowsTheCaretAndFillsTheField) {
    FixedMeasurer measurer;
    const int width = 100;  // ten ASCII characters
    LineEditModel model = ModelWith(std::string(1000, 'a'), 0);
    model.ScrollToCaret(measurer, width, 1);
    EXPECT_EQ(model.ViewStart(), 0u);

    model.MoveCaret(CaretMove::End, false);
    model.ScrollToCaret(measurer, width, 1);
    EXPECT_EQ(model.ViewStart(), 991u);  // nine characters fit before the caret
    VisibleRun run = model.Layout(measurer, width);
    EXPECT_EQ(run.XOf(1000), 90);
    EXPECT_EQ(run.End(), 1000u);

    // Moving left inside the view does not scroll; past its left edge leaves a quarter in view.
    model.SetCaret(992, false);
    model.ScrollToCaret(measurer, width, 1);
    EXPECT_EQ(model.ViewStart(), 991u);
    model.SetCaret(500, false);
    model.ScrollToCaret(measurer, width, 1);
    EXPECT_EQ(model.ViewStart(), 498u);

    // Deleting at the end pulls hidden text back in rather than leaving the field half empty.
    model.MoveCaret(CaretMove::End, false);
    model.ScrollToCaret(measurer, width, 1);
    model.Select(995, 1000);
    model.DeleteSelection();
    model.ScrollToCaret(measurer, width, 1);
    EXPECT_EQ(model.ViewStart(), 986u);
    EXPECT_EQ(model.Layout(measurer, width).XOf(995), 90);

    // Hit tests pick the nearer boundary and clamp to the run.
    run = model.Layout(measurer, width);
    EXPECT_EQ(run.HitTest(-5), 986u);
    EXPECT_EQ(run.HitTest(14), 987u);
    EXPECT_EQ(run.HitTest(16), 988u);
    EXPECT_EQ(run.HitTest(500), 995u);
}

TEST(LineEditModel, ScrollingMixedWidthsKeepsTheCaretInView) {
    FixedMeasurer measurer;
    std::string text;
    for (int i = 0; i < 200; ++i) text += (i % 3 == 0) ? "i" : (i % 3 == 1 ? "\xC3\xA9" : "W");
    LineEditModel model = ModelWith(text, 0);
    for (int step = 0; step < 200; ++step) {
        model.MoveCaret(CaretMove::Right, false);
        model.ScrollToCaret(measurer, 77, 1);
        const VisibleRun run = model.Layout(measurer, 77);
        const int x = run.XOf(model.Caret());
        ASSERT_GE(x, 0) << step;
        ASSERT_LE(x, 76) << step;
    }
}

TEST(LineEditModel, TenMegabytesAreNeverMeasuredWhole) {
    std::string text;
    text.reserve(10u << 20);
    while (text.size() < (10u << 20)) text += "someone.name@example.org, ";
    FixedMeasurer measurer;
    LineEditModel model;
    model.ReplaceSelection(text, EditKind::Paste);
    EXPECT_EQ(model.Caret(), text.size());
    model.ScrollToCaret(measurer, 400, 1);
    model.MoveCaret(CaretMove::Home, false);
    model.ScrollToCaret(measurer, 400, 1);
    model.SetCaret(text.size() / 2, false);
    Type(model, "x");
    model.ScrollToCaret(measurer, 400, 1);
    model.Layout(measurer, 400);
    EXPECT_LT(measurer.measuredBytes, 64u << 10);
    ASSERT_TRUE(model.Undo());
    ASSERT_TRUE(model.Undo());
    EXPECT_TRUE(model.IsEmpty());
}

}  // namespace
}  // namespace quillpost
