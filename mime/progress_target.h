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
};

}  // namespace quillpost
