/*
 * Holds HeapOptional to the behaviour of std::optional by running both on the same values. The
 * first test uses std::optional's own answers as the expected ones; the second follows one string
 * through copy, assignment, move, reset and emplace.
 */
#include "platform/foundation/HeapOptional.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// Compares, converts and copies as std::optional does, whichever side is absent.
TEST(HeapOptionalTests, ReadsAndComparesAsAnOptional) {
    struct Case {
        const char* what;
        std::optional<std::string> lhs;
        std::optional<std::string> rhs;
    };
    const std::vector<Case> cases = {
        {"both absent", std::nullopt, std::nullopt},
        {"left absent", std::nullopt, "b"},
        {"right absent", "a", std::nullopt},
        {"equal values", "a", "a"},
        {"other values", "a", "b"},
    };
    for (const auto& c : cases) {
        const HeapOptional<std::string> lhs = c.lhs;
        const HeapOptional<std::string> rhs = c.rhs;
        // Equality is tried between two HeapOptionals and with a std::optional on either side, as
        // each pairing may pick a different operator.
        EXPECT_EQ(lhs == rhs, c.lhs == c.rhs) << c.what;
        EXPECT_EQ(lhs == c.rhs, c.lhs == c.rhs) << c.what;
        EXPECT_EQ(c.rhs == lhs, c.lhs == c.rhs) << c.what;
        EXPECT_EQ(lhs == std::nullopt, !c.lhs) << c.what;
        EXPECT_EQ(static_cast<bool>(lhs), c.lhs.has_value()) << c.what;
        EXPECT_EQ(static_cast<std::optional<std::string>>(lhs), c.lhs) << c.what;
        EXPECT_EQ(lhs.value_or("fallback"), c.lhs.value_or("fallback")) << c.what;
    }
}

TEST(HeapOptionalTests, ACopyHasItsOwnValue) {
    HeapOptional<std::string> original = std::string("first");
    HeapOptional<std::string> copy = original;
    *copy = "changed";
    EXPECT_EQ(*original, "first");
    // Assigning over a copy that already holds a value is a separate path from copy construction,
    // and it too must leave the two unconnected.
    copy = original;
    copy->append(" and more");
    EXPECT_EQ(*original, "first");
    HeapOptional<std::string> moved = std::move(copy);
    EXPECT_EQ(*moved, "first and more");
    moved.reset();
    EXPECT_FALSE(moved.has_value());
    EXPECT_THROW((void)moved.value(), std::bad_optional_access);
    // An emptied object can be filled again, here from the string constructor taking a count and a
    // character.
    EXPECT_EQ(moved.emplace(3, 'x'), "xxx");
}

} // namespace
} // namespace velmora::testing
