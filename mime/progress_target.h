#pragma once

namespace quillpost {

// A progress bar driven by the writers: range 0..max, step, position, step it.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual void SetRange(unsigned maximum) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void StepIt() = 0;
    // Whether the writer yields for a millisecond before each step, so that a
    // window's bar gets drawn meanwhile. A bar that draws as it is called
    // (the terminal's) needs no pause.
    virtual bool PausesBeforeStep() const { return true; }
};

}  // namespace quillpost
