#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/ClipStructuralClassifier.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

std::string repeatedUntil(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

// Texts as people copy them, through the structural classifier and the keyword
// fallback (the two classifiers that need no model).
TEST(StructuralTexts, ShapesAndTheKeywordFallback) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> structural;
        std::string heuristic;
    };
    const std::vector<Case> cases = {
        {"code", "int main() {\n    return 0;\n}\n", "Code", "Code"},
        {"json", "{\"name\": \"Ann\", \"tags\": [1, 2]}", "Code", "Code"},
        {"xml", "<?xml version=\"1.0\"?><a/>", "Code", "Other"},
        {"link", "https://example.com/docs?page=2", "Links", "Links"},
        {"link without scheme", "example.com/pricing", "Links", "Other"},
        {"e-mail address", "ann@example.org", "Emails & Messages", "Emails & Messages"},
        {"e-mail message", "From: Ann <ann@example.org>\nSubject: Lunch\n\nShall we meet at noon?", "Emails & Messages",
         "Emails & Messages"},
        {"uuid", "123e4567-e89b-12d3-a456-426614174000", "Numbers & IDs", "Other"},
        {"phone number", "+1 415 555 0100", "Numbers & IDs", "Other"},
        {"commit sha", "9fceb02d0ae598e95dc970b74767f19372d61af8", "Numbers & IDs", "Other"},
        {"checklist", "Today\n- [ ] call Ann\n- [x] send invoice", "Notes", "Notes"},
        {"commit summary", "fix(sync): retry after a dropped connection", "Notes", "Other"},
        {"prompt", "You are a helpful assistant. Summarise the text below in three bullet points.", std::nullopt,
         "Other"},
        {"mixed prose with a link and an address",
         "Lunch at noon, details at https://example.com/menu or write ann@example.org", std::nullopt,
         "Emails & Messages"},
        {"colour", "#1a2b3c", "Other", "Other"},
        {"empty", "  \n\t", std::nullopt, "Other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipStructuralClassifier::classify(c.text, {}), c.structural) << c.name;
        EXPECT_EQ(ClipCategorizer::heuristicLabel(c.text), c.heuristic) << c.name;
    }
}

TEST(StructuralTexts, HugeTextsAreReadOnlyAsFarAsTheTestsNeed) {
    // A megabyte of prose: no shape, and no identifier or address test reads it whole.
    const std::string prose = repeatedUntil("We walked along the river and talked about the garden. ", 1 << 20);
    EXPECT_EQ(ClipStructuralClassifier::classify(prose, {}), std::nullopt);
    // A megabyte of code is code by its first lines.
    const std::string code = repeatedUntil("int f(int x) {\n    return x + 1;\n}\n", 1 << 20);
    EXPECT_EQ(ClipStructuralClassifier::classify(code, {}), "Code");
    // A checklist item past the first 16,384 characters is not looked at.
    EXPECT_EQ(ClipStructuralClassifier::classify(std::string(20'000, 'x') + "\n- [ ] buy milk", {}), std::nullopt);
    // A tracking number is short; a long run of digits is no identifier.
    EXPECT_EQ(ClipStructuralClassifier::classify("#" + std::string(24, '1') + "2", {}), "Numbers & IDs");
    EXPECT_EQ(ClipStructuralClassifier::classify(std::string(128, '7'), {}), std::nullopt);
}

} // namespace
} // namespace velmora::testing
