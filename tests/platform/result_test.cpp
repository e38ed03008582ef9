#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillpost {
namespace {

enum class ReadCause { Missing, Unreadable };

Result<int, ReadCause> Parse(const std::string& text) {
    if (text.empty()) return Failure<ReadCause>{"Nothing to read.", ReadCause::Missing};
    return std::stoi(text);
}

TEST(Result, CarriesEitherTheValueOrTheFailureWithItsCause) {
    auto number = Parse("42");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, 42);

    auto nothing = Parse("");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().text, "Nothing to read.");
    EXPECT_EQ(nothing.error().cause, ReadCause::Missing);
}

TEST(Result, MovesAValueThatCannotBeCopiedOut) {
    Result<std::unique_ptr<std::string>> made = std::make_unique<std::string>("kept");
    std::unique_ptr<std::string> taken = std::move(made).value();
    EXPECT_EQ(*taken, "kept");
}

TEST(Result, OfVoidIsSuccessUnlessGivenAFailure) {
    Result<void> done;
    EXPECT_TRUE(done);
    Result<void> failed = Failure<>{"The disk is full."};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "The disk is full.");
}

}  // namespace
}  // namespace quillpost
