/*
 * Tests how category rules are filtered, matched against a clip and turned into a label. The rule
 * list first goes through evaluableRules, which drops disabled and unusable rules and applies the
 * limit of 32. The remaining rules are walked in order, so the position of a rule decides which
 * label wins. A match also records whether it relied on the clip's content, and evaluate uses this
 * to find a second label that did not. The last tests cover the grouping of queries by category
 * and the rules for category names.
 */
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Match = CategoryRuleEngine::Match;
using testing::makeRule;

// A fixed present, so that the ages in the date cases do not depend on the day the tests run.
const Date engineNow = Date::fromTimeIntervalSince1970(1'800'000'000); // 2027-01-15T08:00:00Z

TEST(CategoryRuleEngineTest, MatchingOneRule) {
    // One clip tested against one rule. The flag in the expected Match is true when the rule
    // relied on the clip's content.
    struct Case {
        const char* query;
        const char* category;
        ClipboardContentTypeSet types;
        std::int64_t size;
        std::optional<std::string> app;
        std::string content;
        double daysOld;
        std::optional<Match> expected;
    };
    // Code, link and search words set the flag; app, size, date and the image and text kinds leave
    // it false, but one content condition is enough, as in "from:mail invoice". App names match in
    // part and in any letter case, and a clip without an app fails the condition. size:>1K is
    // strict: 2048 bytes match, exactly 1024 do not.
    const std::vector<Case> cases = {
        {"is:code", "Code", {ClipboardContentType::code}, 40, {}, "let x = 1", 0, Match{"Code", true}},
        {"is:image", "Pictures", {ClipboardContentType::image}, 4000, {}, "", 0, Match{"Pictures", false}},
        {"is:image", "Pictures", {ClipboardContentType::text}, 40, {}, "a picture", 0, std::nullopt},
        {"is:link", "Links", {ClipboardContentType::url}, 40, {}, "x", 0, Match{"Links", true}},
        {"is:link", "Links", {ClipboardContentType::text}, 40, {}, "  https://example.com", 0, Match{"Links", true}},
        {"invoice", "Work", {ClipboardContentType::text}, 40, {}, "Your INVOICE is attached", 0, Match{"Work", true}},
        {"invoice", "Work", {ClipboardContentType::text}, 40, {}, "a receipt", 0, std::nullopt},
        {"from:mail", "Mail", {ClipboardContentType::text}, 40, "Apple Mail", "hi", 0, Match{"Mail", false}},
        {"from:mail", "Mail", {ClipboardContentType::text}, 40, {}, "hi", 0, std::nullopt},
        {"from:mail invoice", "Mail", {ClipboardContentType::text}, 40, "Mail", "invoice 7", 0, Match{"Mail", true}},
        {"size:>1K", "Big", {ClipboardContentType::text}, 2048, {}, "x", 0, Match{"Big", false}},
        {"size:>1K", "Big", {ClipboardContentType::text}, 1024, {}, "x", 0, std::nullopt},
        {"date:>=7d is:text", "Recent", {ClipboardContentType::text}, 1, {}, "x", 2, Match{"Recent", false}},
        {"date:>=7d is:text", "Recent", {ClipboardContentType::text}, 1, {}, "x", 10, std::nullopt},
        // The classifiers' catch-all never takes a rule's clips, in any letter case.
        {"is:image", "Other", {ClipboardContentType::image}, 1, {}, "", 0, std::nullopt},
        {"is:image", "oTHER", {ClipboardContentType::image}, 1, {}, "", 0, std::nullopt},
        {"is:image", "Others", {ClipboardContentType::image}, 1, {}, "", 0, Match{"Others", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " -> " + c.category + " on " + c.content);
        const auto rules = CategoryRuleEngine::evaluableRules({makeRule("r", c.query, c.category)});
        // This holds for the "Other" rows too, so that category passes the filter and is refused
        // only when matching.
        ASSERT_EQ(rules.size(), 1u);
        // Age is turned into seconds, 86400 to a day: a clip 2 days old is inside date:>=7d, one
        // 10 days old is not.
        const Date timestamp(engineNow.timeIntervalSinceReferenceDate() - c.daysOld * 86400);
        EXPECT_EQ(CategoryRuleEngine::match(rules[0], c.types, c.size, c.app, c.content, timestamp, engineNow,
                                            Calendar::gregorianUTC()),
                  c.expected);
    }
}

TEST(CategoryRuleEngineTest, WalkingTheRulesKeepsTheFirstMatch) {
    // Order matters. For "invoice 42" the image rule fails and b is the first match. The walk then
    // goes on to c, the first match that does not rely on the content. Rules d and e also match
    // but come too late to replace either label.
    const auto rules = CategoryRuleEngine::evaluableRules({
        makeRule("a", "is:image", "Pictures"),
        makeRule("b", "invoice", "Work"),
        makeRule("c", "is:text", "Text"),
        makeRule("d", "invoice", "Later"),
        makeRule("e", "is:text", "Also text"),
    });
    CategoryRuleEngine::Clip clip;
    clip.contentTypes = {ClipboardContentType::text};
    clip.size = 10;
    clip.content = "invoice 42";
    clip.timestamp = engineNow;
    auto outcome = CategoryRuleEngine::evaluate(rules, clip, engineNow, Calendar::gregorianUTC());
    // The match comes from b and relied on the content, while metadataCategory comes from c.
    EXPECT_EQ(outcome.match, (Match{"Work", true}));
    EXPECT_EQ(outcome.metadataCategory, "Text");

    // Without the word, b no longer matches, so c supplies both labels.
    clip.content = "nothing special";
    outcome = CategoryRuleEngine::evaluate(rules, clip, engineNow, Calendar::gregorianUTC());
    EXPECT_EQ(outcome.match, (Match{"Text", false}));
    EXPECT_EQ(outcome.metadataCategory, "Text");

    // No rule accepts a file clip, which leaves the outcome at its default.
    clip.contentTypes = {ClipboardContentType::file};
    outcome = CategoryRuleEngine::evaluate(rules, clip, engineNow, Calendar::gregorianUTC());
    EXPECT_EQ(outcome, CategoryRuleEngine::Outcome{});
}

// An edited clip is tested as text made now: the first rule that matches it,
// whether or not it reads the text, names its label.
TEST(CategoryRuleEngineTest, AnEditedTextTakesTheFirstMatchingRulesLabel) {
    // Rules b and d both accept "invoice 42", so the result shows that the earlier one wins.
    const auto rules = CategoryRuleEngine::evaluableRules({
        makeRule("a", "is:image", "Pictures"),
        makeRule("b", "date:>=7d invoice", "Recent work"),
        makeRule("c", "from:mail", "Mail"),
        makeRule("d", "invoice", "Work"),
    });
    const ClipboardContentTypeSet text{ClipboardContentType::text};
    // No timestamp is passed, only the present. That is why date:>=7d holds for the edited text.
    auto label = [&](std::string_view content, std::optional<std::string> app) {
        return CategoryRuleEngine::firstMatchingLabel(rules, text, 20, app, content, engineNow,
                                                      Calendar::gregorianUTC());
    };
    EXPECT_EQ(label("invoice 42", std::nullopt), "Recent work") << "dated as made now";
    EXPECT_EQ(label("hello", std::string("Mail")), "Mail");
    // When no rule matches there is no label at all, not a fallback name.
    EXPECT_EQ(label("hello", std::nullopt), std::nullopt);
}

TEST(CategoryRuleEngineTest, OnlyTheFirst32EnabledRulesCount) {
    std::vector<CategoryRule> rules;
    // Each pass adds a disabled rule and then an enabled one, so the enabled ones sit at odd
    // indexes and end with C32, the 33rd.
    for (int i = 0; i < 33; ++i) {
        // Disabled rules between them count for nothing.
        rules.push_back(makeRule("off", "is:text", "Off", false));
        rules.push_back(makeRule("r" + std::to_string(i), "is:text", "C" + std::to_string(i)));
    }
    auto evaluable = CategoryRuleEngine::evaluableRules(rules);
    ASSERT_EQ(evaluable.size(), 32u);
    EXPECT_EQ(evaluable.front().category, "C0");
    EXPECT_EQ(evaluable.back().category, "C31");

    // A dropped rule among the first 32 does not let the 33rd in.
    rules[1].query = "";
    evaluable = CategoryRuleEngine::evaluableRules(rules);
    ASSERT_EQ(evaluable.size(), 31u);
    EXPECT_EQ(evaluable.front().category, "C1");
    EXPECT_EQ(evaluable.back().category, "C31");
}

TEST(CategoryRuleEngineTest, RulesThatCannotBeEvaluatedAreSkipped) {
    struct Case {
        std::string query;
        std::string category;
        std::optional<std::string> kept; // the trimmed category, when kept
    };
    // A category is trimmed first and must then hold 1 to 96 bytes without a zero byte. Search
    // text needs 3 characters, even next to another condition, so "is:text ab" is dropped. The
    // length given with "Wo\0rk" is needed, because without it the string would end at the zero
    // byte and become the valid name "Wo".
    const std::vector<Case> cases = {
        {"is:text", std::string(96, 'a'), std::string(96, 'a')},
        {"is:text", std::string(97, 'a'), std::nullopt},
        {"is:text", "  Work \n", "Work"},
        {"is:text", "", std::nullopt},
        {"is:text", " \t ", std::nullopt},
        {"is:text", std::string("Wo\0rk", 5), std::nullopt},
        // 48 two-byte letters (96 bytes) fit, 33 three-byte ones (99 bytes) do not.
        {"is:text",
         [] {
             std::string s;
             for (int i = 0; i < 48; ++i) s += "\u00E9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 48; ++i) s += "\u00E9";
             return s;
         }()},
        {"is:text",
         [] {
             std::string s;
             for (int i = 0; i < 33; ++i) s += "\u20AC";
             return s;
         }(),
         std::nullopt},
        {"", "Work", std::nullopt},
        {"   ", "Work", std::nullopt},
        {"ab", "Work", std::nullopt},
        {"is:text ab", "Work", std::nullopt},
        {"abc", "Work", "Work"},
        {"\u00E9t\u00E9", "Work", "Work"},
    };
    for (const auto& c : cases) {
        // Names the category by its byte count, since that is what several cases turn on.
        SCOPED_TRACE("query '" + c.query + "' category of " + std::to_string(c.category.size()) + " bytes");
        const auto evaluable = CategoryRuleEngine::evaluableRules({makeRule("r", c.query, c.category)});
        if (c.kept) {
            ASSERT_EQ(evaluable.size(), 1u);
            // Compares the category as the engine keeps it, so "  Work \n" must come back as
            // "Work".
            EXPECT_EQ(evaluable[0].category, *c.kept);
        } else {
            EXPECT_TRUE(evaluable.empty());
        }
    }
}

TEST(CategoryRuleEngineTest, SmartCategoriesGroupQueriesByCategory) {
    // Categories keep the order of their first usable rule, so Work stays ahead of Pictures
    // although its second query comes later. The disabled rule and the one with a two-letter query
    // add no category.
    const SmartCategoryMatcher matcher({
        makeRule("a", "invoice", "Work"),
        makeRule("b", "is:image", "Pictures"),
        makeRule("c", "from:Slack", "Work"),
        makeRule("d", "is:text", "Skipped", false),
        makeRule("e", "ab", "Too short"),
    });
    EXPECT_EQ(matcher.categories, (std::vector<std::string>{"Work", "Pictures"}));
    ASSERT_EQ(matcher.queriesByCategory.size(), 2u);
    const auto& work = matcher.queriesByCategory.at("Work");
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[0], FacetedQuery::parse("invoice"));
    EXPECT_EQ(work[1], FacetedQuery::parse("from:Slack"));
}

TEST(CategoryRuleEngineTest, CategoryNames) {
    EXPECT_TRUE(CategoryNames::equalIgnoringCase("Work", "wORK"));
    // Letter case is ignored beyond ASCII as well: É equals é.
    EXPECT_TRUE(CategoryNames::equalIgnoringCase("\u00C9t\u00E9", "\u00E9T\u00C9"));
    EXPECT_FALSE(CategoryNames::equalIgnoringCase("Work", "Works"));
    // Pins the limits. The 32 here is the one behind the counts in the test of enabled rules
    // above.
    EXPECT_EQ(CategoryNames::maxUserCategories, 12u);
    EXPECT_EQ(CategoryNames::maxEnabledRules, 32u);
    EXPECT_TRUE(CategoryNames::fitsLabelSlot(std::string(96, 'x')));
    EXPECT_FALSE(CategoryNames::fitsLabelSlot(std::string(97, 'x')));
    EXPECT_FALSE(CategoryNames::fitsLabelSlot(""));
    // The explicit length keeps the zero byte in the string; without it the test would pass "a",
    // which fits.
    EXPECT_FALSE(CategoryNames::fitsLabelSlot(std::string("a\0b", 3)));
}

} // namespace
} // namespace velmora
