#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillpost {

// For a failure that callers do not branch on: the text says it all.
struct NoCause {
    bool operator==(const NoCause&) const = default;
};

// Why an operation failed: one complete text for the user, and the cause
// (an enum or small struct of the operation's own) that callers branch on.
template <class Cause = NoCause>
struct Failure {
    std::string text;
    Cause cause{};

    bool operator==(const Failure&) const = default;
};

// A value, or the failure that kept it from being made: the one shape of an
// ordinary failure in the core. Its members are those of C++23's
// std::expected, which it gives way to once every compiler here has it.
template <class T, class Cause = NoCause>
class [[nodiscard]] Result {
public:
    using FailureType = Failure<Cause>;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(FailureType failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return *this->operator->(); }
    const T& value() const& { return *this->operator->(); }
    T&& value() && { return std::move(value()); }
    T* operator->() {
        assert(has_value());
        return std::get_if<0>(&state_);
    }
    const T* operator->() const {
        assert(has_value());
        return std::get_if<0>(&state_);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const FailureType& error() const& {
        assert(!has_value());
        return *std::get_if<1>(&state_);
    }
    FailureType&& error() && {
        assert(!has_value());
        return std::move(*std::get_if<1>(&state_));
    }

private:
    std::variant<T, FailureType> state_;
};

// Success without a value, or the failure.
template <class Cause>
class [[nodiscard]] Result<void, Cause> {
public:
    using FailureType = Failure<Cause>;

    Result() = default;
    Result(FailureType failure) : failure_(std::move(failure)) {}

    bool has_value() const { return !failure_; }
    explicit operator bool() const { return has_value(); }

    const FailureType& error() const& {
        assert(failure_);
        return *failure_;
    }
    FailureType&& error() && {
        assert(failure_);
        return std::move(*failure_);
    }

private:
    std::optional<FailureType> failure_;
};

}  // namespace quillpost
