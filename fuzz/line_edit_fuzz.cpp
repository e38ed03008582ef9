// The line-edit model under any sequence of edits, caret moves, selections, undo
// and redo: the text stays valid UTF-8 on one line, the caret, anchor and view start
// stay on code point boundaries, the length is the text's code point count, and
// undoing everything gives back the text that the edits started from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/line_edit_model.h"

namespace {

using quillpost::LineEditModel;

// Every code point 7 pixels wide, wide ones (3 and 4 bytes) 14.
class FixedMeasurer final : public quillpost::TextMeasurer {
public:
    void Measure(std::string_view utf8, std::vector<int>& ends) const override {
        ends.clear();
        int x = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            if ((c & 0xC0) == 0x80) continue;
            x += c >= 0xE0 ? 14 : 7;
            ends.push_back(x);
        }
    }
};

bool ValidUtf8(std::string_view text) { return quillpost::FoldToSingleLine(text, "\n") == text; }

bool OnBoundary(const LineEditModel& model, std::size_t offset) {
    return offset <= model.Size() && model.SnapToBoundary(offset) == offset;
}

void Check(const LineEditModel& model) {
    const std::string& text = model.Text();
    if (!ValidUtf8(text) || text.find_first_of("\r\n") != std::string::npos) std::abort();
    if (model.Length() != quillpost::CountCodePoints(text)) std::abort();
    if (!OnBoundary(model, model.Caret()) || !OnBoundary(model, model.Anchor())) std::abort();
    if (!OnBoundary(model, model.ViewStart())) std::abort();
    if (model.IndexToOffset(model.OffsetToIndex(model.Caret())) != model.Caret()) std::abort();
    if (model.MaxLength() != LineEditModel::kNoLimit && model.Length() > model.MaxLength()) {
        // Only text set by the program may go past the limit; the fuzzer sets none past it.
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const FixedMeasurer measurer;
    LineEditModel model;
    const bool limited = input.ConsumeBool();
    const std::size_t limit = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    model.SetText(input.ConsumeRandomLengthString(64));
    if (limited && model.Length() <= limit) model.SetMaxLength(limit);
    const std::string start = model.Text();
    Check(model);

    // Fewer steps than the undo history keeps, so that undoing all reaches the start.
    for (int step = 0; step < 90 && input.remaining_bytes() > 0; ++step) {
        const std::size_t offset = input.ConsumeIntegralInRange<std::size_t>(0, model.Size() + 2);
        const bool flag = input.ConsumeBool();
        switch (input.ConsumeIntegralInRange(0, 14)) {
            case 0: model.ReplaceSelection(input.ConsumeRandomLengthString(16), quillpost::EditKind::Typing); break;
            case 1: model.ReplaceSelection(input.ConsumeRandomLengthString(32), quillpost::EditKind::Paste); break;
            case 2: model.DeleteBackward(flag); break;
            case 3: model.DeleteForward(flag); break;
            case 4: model.DeleteSelection(); break;
            case 5: model.SetCaret(offset, flag); break;
            case 6: model.Select(input.ConsumeIntegralInRange<std::size_t>(0, model.Size() + 2), offset); break;
            case 7: model.MoveCaret(static_cast<quillpost::CaretMove>(input.ConsumeIntegralInRange(0, 5)), flag); break;
            case 8: model.SelectWordAt(offset); break;
            case 9: {
                // A program's edit keeps to the limit here, so the length check above holds.
                const std::size_t to = input.ConsumeIntegralInRange<std::size_t>(0, model.Size() + 2);
                const std::string text = input.ConsumeRandomLengthString(8);
                if (model.MaxLength() == LineEditModel::kNoLimit) model.Replace(offset, to, text);
                break;
            }
            case 10: model.Undo(); break;
            case 11: model.Redo(); break;
            case 12: model.SealUndoStep(); break;
            case 13: model.ScrollToCaret(measurer, input.ConsumeIntegralInRange(1, 200), 2); break;
            case 14: {
                const quillpost::VisibleRun run = model.Layout(measurer, input.ConsumeIntegralInRange(1, 200));
                for (std::size_t i = 1; i < run.boundaries.size(); ++i) {
                    if (run.boundaries[i] <= run.boundaries[i - 1] || run.x[i] < run.x[i - 1]) std::abort();
                }
                break;
            }
        }
        Check(model);
    }
    while (model.CanUndo()) {
        if (!model.Undo()) std::abort();
        Check(model);
    }
    if (model.Text() != start) std::abort();
    return 0;
}
