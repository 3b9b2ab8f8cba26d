/*
 * Checks JSON parsing that limits nesting depth and reports failure as one of two reasons, too
 * deep or not JSON. One table of texts goes through the plain, ordered and optional-returning
 * parsers, which must agree on each text. Error messages are compared in full, to show that they
 * carry none of the input.
 */
#include "platform/foundation/JSONReading.hpp"

#include "platform/foundation/Bytes.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using Reason = JSONReading::Error::Reason;

std::string nestedArrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string deepObjects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    text.append(levels, '}');
    return text;
}

// Turns a read into its failure reason, or nullopt if it finished. Other exception types pass
// through and fail the test.
std::optional<Reason> failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const JSONReading::Error& error) {
        return error.reason();
    }
    return std::nullopt;
}

TEST(JSONReadingTests, NestingIsBoundedForBothDocumentTypes) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Reason> failure;
    };
    const std::size_t limit = JSONReading::defaultMaximumDepth;
    // Sizes at the edge come from the limit itself, so they follow if it changes. The unclosed
    // brackets count as too deep, not as bad syntax, so depth is judged before the missing ends
    // matter. Brackets inside strings must not count, even after an escaped quote, which does not
    // end the string.
    const std::vector<Case> cases{
        {"arrays at the limit", nestedArrays(limit), std::nullopt},
        {"objects at the limit", deepObjects(limit), std::nullopt},
        {"arrays one above", nestedArrays(limit + 1), Reason::nestedTooDeeply},
        {"objects one above", deepObjects(limit + 1), Reason::nestedTooDeeply},
        {"30,000 objects", deepObjects(30000), Reason::nestedTooDeeply},
        {"70,000 arrays", nestedArrays(70000), Reason::nestedTooDeeply},
        {"unclosed brackets", std::string(100000, '['), Reason::nestedTooDeeply},
        {"brackets inside strings", "[\"" + std::string(5000, '[') + "\\\"{{{\", {\"]]]\": 1}]", std::nullopt},
        {"not JSON", "{\"a\": tru", Reason::notJSON},
        {"invalid UTF-8", "[\"\xFF\"]", Reason::notJSON},
        {"two values", "{} {}", Reason::notJSON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json plain;
        nlohmann::ordered_json ordered;
        EXPECT_EQ(failureOf([&] { plain = JSONReading::parse(c.text); }), c.failure);
        EXPECT_EQ(failureOf([&] { ordered = JSONReading::parseOrdered(c.text); }), c.failure);
        EXPECT_EQ(JSONReading::parseIfValid(c.text).has_value(), !c.failure);
        if (!c.failure) {
            // What is accepted can be copied, compared and written, all of which recurse.
            const auto copy = ordered;
            EXPECT_EQ(copy, ordered);
            EXPECT_EQ(nlohmann::json::parse(plain.dump()), plain);
        }
    }
}

TEST(JSONReadingTests, TheLimitCanBeChosenAndTheMessageNeverQuotesTheText) {
    EXPECT_TRUE(JSONReading::nestsWithin("[[1]]", 2));
    // The first inner array reaches depth 2, but the array inside the object is at depth 3, so a
    // later sibling alone can break the limit. Scalars add no level.
    EXPECT_FALSE(JSONReading::nestsWithin("[[1], {\"a\": [2]}]", 2));
    EXPECT_EQ(JSONReading::parse("{\"a\":[1]}", 2)["a"][0], 1);
    try {
        JSONReading::parse("[[[\"secret\"]]]", 2);
        // Reached only if parse does not throw. Without it the test would pass with no message
        // checked.
        ADD_FAILURE() << "no error";
    } catch (const JSONReading::Error& error) {
        EXPECT_STREQ(error.what(), "The data nests arrays and objects more than 2 levels deep");
    }
    try {
        // nlohmann's own parse errors quote the text they last read, which here would include part
        // of the token, so the message has to be a fixed one.
        JSONReading::parse(std::string_view("{\"token\": secret-value}"));
        ADD_FAILURE() << "no error";
    } catch (const JSONReading::Error& error) {
        EXPECT_STREQ(error.what(), "The data is not valid JSON");
    }
    const Bytes bytes{'[', '1', ']'};
    EXPECT_EQ(JSONReading::parse(std::span<const std::uint8_t>(bytes)), nlohmann::json::array({1}));
}

} // namespace
} // namespace velmora
