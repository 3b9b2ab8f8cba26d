/*
 * Tests how the rule editor's draft turns its fields into a query string, and how a stored query
 * is turned back into fields. validate gives either a query or the one reason it cannot be built,
 * and note words that result for the editor. A query that the separate fields cannot express
 * reopens whole as advanced text, so that saving it again keeps its meaning. The remaining tests
 * cover the texts derived from a query: a rule's default name, its summary and its quoted tokens.
 */
#include "app/intelligence/categories/CategoryRuleDraft.hpp"
#include "platform/foundation/Text.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Draft = CategoryRuleDraft;
using testing::makeRule;

// Flattens the validation variant into one string, so a table row can name either a query or a
// failure. The last return takes whatever alternative is left, so one added to the variant would
// also read as "textReadsAsCondition" until it gets a branch.
std::string describeValidation(const Draft::Validation& validation) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // Has to be if constexpr: the lambda is compiled for each alternative, and this branch
            // uses value.query.
            if constexpr (std::is_same_v<T, Draft::Valid>) return "valid: " + value.query;
            if constexpr (std::is_same_v<T, Draft::TextTooShort>)
                return "tooShort " + std::to_string(value.minimumCharacters);
            if constexpr (std::is_same_v<T, Draft::MissingCondition>) return "missingCondition";
            if constexpr (std::is_same_v<T, Draft::AppNameHasBothQuotes>) return "appNameHasBothQuotes";
            if constexpr (std::is_same_v<T, Draft::TextHasBothQuotes>) return "textHasBothQuotes";
            return "textReadsAsCondition";
        },
        validation);
}

TEST(CategoryRuleDraftTest, ValidationBuildsTheQuery) {
    struct Case {
        const char* name;
        std::function<void(Draft&)> fill;
        std::string expected;
    };
    // Parts are joined in a fixed order: app, kind, text, size. Text is wrapped in double quotes,
    // or in single quotes when it contains a double one. Text shorter than 3 characters is
    // refused, and so is a plain text that would parse as a condition, such as "is:image".
    const std::vector<Case> cases = {
        {"all structured fields",
         [](Draft& d) {
             // The surrounding spaces are trimmed before quoting, giving from:"Safari".
             d.sourceApp = " Safari ";
             d.contentKind = FacetedQuery::Kind::link;
             d.containsText = "invoice";
             d.sizeLimit = Draft::SizeLimit::largerThan;
             d.sizeKilobytes = 500;
         },
         "valid: from:\"Safari\" is:link \"invoice\" size:>500K"},
        {"app with both quotes comes first",
         [](Draft& d) {
             // App and text are both unusable here, and the app's failure is the one reported.
             d.sourceApp = "a\"b'c";
             d.containsText = "x\"y'z";
         },
         "appNameHasBothQuotes"},
        {"text with both quotes", [](Draft& d) { d.containsText = "it's \"so\""; }, "textHasBothQuotes"},
        {"text with a double quote", [](Draft& d) { d.containsText = "say \"hi\""; }, "valid: 'say \"hi\"'"},
        {"text that reads as a kind", [](Draft& d) { d.containsText = "is:image"; }, "textReadsAsCondition"},
        {"text that reads as a size", [](Draft& d) { d.containsText = "size:>1K"; }, "textReadsAsCondition"},
        {"size bound below the range",
         [](Draft& d) {
             // Out-of-range sizes are clamped rather than refused: 0 becomes 1K here, and 200000
             // in the next case becomes 102400K.
             d.sizeLimit = Draft::SizeLimit::largerThan;
             d.sizeKilobytes = 0;
         },
         "valid: size:>1K"},
        {"size bound above the range",
         [](Draft& d) {
             d.sizeLimit = Draft::SizeLimit::smallerThan;
             d.sizeKilobytes = 200000;
         },
         "valid: size:<102400K"},
        {"two characters", [](Draft& d) { d.containsText = "ab"; }, "tooShort 3"},
        {"three characters", [](Draft& d) { d.containsText = "abc"; }, "valid: \"abc\""},
        {"short advanced text", [](Draft& d) { d.advancedQuery = "is:text ab"; }, "tooShort 3"},
        {"advanced query only", [](Draft& d) { d.advancedQuery = "  date:>=7d\n"; }, "valid: date:>=7d"},
        {"nothing", [](Draft&) {}, "missingCondition"},
        {"only white space",
         [](Draft& d) {
             // White space counts as empty, so the result is a missing condition and not a text
             // that is too short.
             d.sourceApp = "  ";
             d.containsText = "\n";
         },
         "missingCondition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh draft for each case keeps fields filled by an earlier one out of the query.
        Draft draft;
        c.fill(draft);
        EXPECT_EQ(describeValidation(draft.validate()), c.expected);
    }
}

TEST(CategoryRuleDraftTest, NotesForTheEditor) {
    const Calendar& calendar = Calendar::gregorianUTC();
    EXPECT_EQ(Draft::note(Draft::TextTooShort{}, calendar), "Text to match needs at least 3 characters.");
    EXPECT_EQ(Draft::note(Draft::MissingCondition{}, calendar), "Add at least one condition.");
    EXPECT_EQ(Draft::note(Draft::AppNameHasBothQuotes{}, calendar), "An app name can contain \" or ', but not both.");
    EXPECT_EQ(Draft::note(Draft::TextHasBothQuotes{}, calendar), "Text to match can contain \" or ', but not both.");
    EXPECT_EQ(Draft::note(Draft::TextReadsAsCondition{}, calendar),
              "That text reads as a search condition. Put conditions in Advanced query.");
    // For a valid draft the note puts the query into words: is:image becomes "Type: Image".
    EXPECT_EQ(Draft::note(Draft::Valid{"is:image"}, calendar), "Matches copies: Type: Image.");
}

TEST(CategoryRuleDraftTest, AStructuredRuleReopensInItsFields) {
    Draft original;
    original.sourceApp = "Safari";
    original.contentKind = FacetedQuery::Kind::link;
    original.containsText = "invoice";
    original.sizeLimit = Draft::SizeLimit::smallerThan;
    original.sizeKilobytes = 500;
    // std::get throws if the draft was refused, which ends the test before a rule is made from it.
    const auto valid = std::get<Draft::Valid>(original.validate());
    // The rule is made disabled so that the check of isEnabled below sees the rule's own flag
    // carried over.
    auto rule = makeRule("Receipts", valid.query, "Work", false);

    // The constructor takes the query apart again: size:<500K gives smallerThan and 500, and
    // from:"Safari" loses its quotes.
    const Draft reopened(rule);
    EXPECT_EQ(reopened.editingRuleID, rule.id);
    EXPECT_EQ(reopened.ruleName, "Receipts");
    EXPECT_EQ(reopened.destinationCategory, "Work");
    EXPECT_FALSE(reopened.isEnabled);
    EXPECT_EQ(reopened.sourceApp, "Safari");
    EXPECT_EQ(reopened.contentKind, FacetedQuery::Kind::link);
    EXPECT_EQ(reopened.containsText, "invoice");
    EXPECT_EQ(reopened.sizeLimit, Draft::SizeLimit::smallerThan);
    EXPECT_EQ(reopened.sizeKilobytes, 500);
    // Advanced text must stay empty here. If the query were kept there as well as in the fields,
    // its conditions would be held twice.
    EXPECT_EQ(reopened.advancedQuery, "");
    EXPECT_EQ(std::get<Draft::Valid>(reopened.validate()).query, valid.query);
}

TEST(CategoryRuleDraftTest, OtherQueriesReopenWholeAsAdvanced) {
    // Each query but the last has something the fields cannot hold: a date, two kinds, an "at
    // least" bound, 1500 bytes (not a whole number of kilobytes), two apps or two sizes. One such
    // part is enough to send the whole query to advanced text, even the is:text beside a date.
    for (const std::string query : {"date:>=7d is:text", "is:image is:text", "size:>=1K", "size:>1500",
                                    "from:Mail from:Slack", "size:>1K size:<9K", "is:text  "}) {
        SCOPED_TRACE(query);
        // The added leading space must be trimmed away on reopening, as must the trailing spaces
        // of the last query.
        const Draft reopened(makeRule("r", " " + query, "Work"));
        if (query == "is:text  ") {
            // A single kind is a structured condition.
            EXPECT_EQ(reopened.contentKind, FacetedQuery::Kind::text);
            EXPECT_EQ(reopened.advancedQuery, "");
            continue;
        }
        EXPECT_EQ(reopened.advancedQuery, Text::trimmingSpacesAndNewlines(query));
        // The structured fields must keep their untouched values, 10 kilobytes included, or a
        // condition would be added to the advanced one on saving.
        EXPECT_EQ(reopened.sourceApp, "");
        EXPECT_EQ(reopened.contentKind, std::nullopt);
        EXPECT_EQ(reopened.containsText, "");
        EXPECT_EQ(reopened.sizeLimit, Draft::SizeLimit::any);
        EXPECT_EQ(reopened.sizeKilobytes, 10);
        // Nothing of the query is lost.
        EXPECT_EQ(FacetedQuery::parse(std::get<Draft::Valid>(reopened.validate()).query), FacetedQuery::parse(query));
    }
}

TEST(CategoryRuleDraftTest, DefaultNames) {
    // An app condition names the rule before the search text does, without its quotes.
    EXPECT_EQ(CategoryRule::defaultName("from:'Mail' invoice", "Work"), "Mail");
    // Kinds are named in a fixed order, so Text comes first although the query starts with
    // is:image.
    EXPECT_EQ(CategoryRule::defaultName("is:image is:text", "Work"), "Text or Image");
    // A size gives no name, so the category is used instead.
    EXPECT_EQ(CategoryRule::defaultName("size:>1M", "Big files"), "Big files");
    // Long search text is cut after 24 characters, even in the middle of a word.
    EXPECT_EQ(CategoryRule::defaultName("the quarterly numbers for the board", "Work"), "the quarterly numbers fo");
}

TEST(CategoryRuleDraftTest, Summaries) {
    const Calendar& calendar = Calendar::gregorianUTC();
    struct Case {
        std::string query;
        std::string expected;
    };
    // A quoted app reads as that name, an unquoted one as part of a name. Kinds follow a fixed
    // order whatever the query's order, so html, rtf, text reads "Text or Rich text or HTML".
    // Conditions are joined by a middle dot, and date:0d reads the same as date:today.
    const std::vector<Case> cases = {
        {"from:\"Notes\" is:text size:>1K", "From \u201CNotes\u201D \u00B7 Type: Text \u00B7 Larger than 1 KB"},
        {"from:Mail from:Outlook", "From an app whose name contains \u201CMail\u201D and \u201COutlook\u201D"},
        {"is:html is:rtf is:text invoice", "Type: Text or Rich text or HTML \u00B7 Contains \u201Cinvoice\u201D"},
        {"size:>=2M size:<=3G size:<512 size:=1", "At least 2 MB \u00B7 At most 3 GB \u00B7 Smaller than 512 bytes "
                                                  "\u00B7 Exactly 1 byte"},
        {"date:today", "Copied today"},
        {"date:3d", "Copied 3 days ago"},
        {"date:0d", "Copied today"},
        {"date:>1d", "Copied after 1 day ago"},
        {"date:>=yesterday", "Copied since yesterday"},
        {"date:<7d", "Copied before 7 days ago"},
        {"date:<=today", "Copied on or before today"},
        {"  \n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(CategoryRule::summary(c.query, calendar), c.expected);
    }
    // Only the opening words and the year are checked, which leaves the format of the full date
    // open.
    const std::string day = CategoryRule::summary("date:2026-03-05", calendar);
    EXPECT_TRUE(day.starts_with("Copied on ")) << day;
    EXPECT_NE(day.find("2026"), std::string::npos) << day;
}

TEST(CategoryRuleDraftTest, QuotedTokens) {
    // Double quotes are preferred, single ones are used when the text contains a double quote, and
    // text with both cannot be quoted at all.
    EXPECT_EQ(CategoryRule::quotedToken("plain"), "\"plain\"");
    EXPECT_EQ(CategoryRule::quotedToken("say \"x\""), "'say \"x\"'");
    EXPECT_EQ(CategoryRule::quotedToken("it's"), "\"it's\"");
    EXPECT_EQ(CategoryRule::quotedToken("\"'"), std::nullopt);
}

} // namespace
} // namespace velmora
