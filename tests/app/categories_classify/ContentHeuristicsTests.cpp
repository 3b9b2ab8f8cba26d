/*
 * Checks the rules that sort a text without any model: the category from ClipboardAI and the label
 * that the categorizer's keyword fallback gives the same text. Code detection comes before the
 * other rules, so the tests first establish whether a fixture counts as code and then compare
 * category and label. One test checks that the cheap look before each pattern search never rejects
 * a text the pattern would match.
 */
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipboardAI.hpp"
#include "app/model/classification/ContentClassifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Category = SmartCategory;

struct HeuristicsCase {
    std::string text;
    SmartCategory category;
    std::string label; // what the categorizer's keyword fallback makes of it
};

// Gives exactly the asked number of characters. The opening is 22 long with the blank line and 21
// without, so a length of 101 adds 79 letters to the first form; a shorter request cuts the
// opening.
std::string proseOfLength(std::size_t characters, bool blankLine) {
    std::string text = blankLine ? "Notes from the walk.\n\n" : "Notes from the walk. ";
    while (text.size() < characters) text += 'a';
    return text.substr(0, characters);
}

TEST(ContentHeuristicsTest, SortsTextsByKeywordsAndPatterns) {
    // The prose cases mark the limits of an article: with a blank line, 101 characters are enough
    // and 100 are not, and without one even 300 stay plain. Category and label can part ways: a
    // colour has its own category but the label "Other", and the bracketed list is labelled "Code"
    // without being detected as code.
    const std::vector<HeuristicsCase> cases = {
        {"https://www.youtube.com/watch?v=abc", {Category::Link{Category::LinkType::video}}, "Links"},
        {"https://player.vimeo.com/video/1", {Category::Link{Category::LinkType::video}}, "Links"},
        {"https://twitter.com/someone", {Category::Link{Category::LinkType::social}}, "Links"},
        {"https://GitHub.com/org/repo", {Category::Link{Category::LinkType::developer}}, "Links"},
        {"https://docs.example.org/guide", {Category::Link{Category::LinkType::developer}}, "Links"},
        {"https://example.com/a?b=c", {Category::Link{Category::LinkType::webpage}}, "Links"},
        {"mailto:ann@example.org", {Category::Link{Category::LinkType::webpage}}, "Links"},
        {"#ffcc00", {Category::Color{}}, "Other"},
        {"  rgb(0, 128, 255)\n", {Category::Color{}}, "Other"},
        {"[1, 2, 3]", {Category::StructuredData{}}, "Code"},
        {"Please write to ann@example.com about it",
         {Category::Contact{Category::ContactKind::email}},
         "Emails & Messages"},
        {"please call 555-123-4567 tomorrow", {Category::Contact{Category::ContactKind::phone}}, "Numbers & IDs"},
        {"- [x] done", {Category::Text{Category::TextType::checklist}}, "Notes"},
        {"Shopping\n- [ ] bread", {Category::Text{Category::TextType::checklist}}, "Notes"},
        {"\u2022 item", {Category::Text{Category::TextType::list}}, "Notes"},
        {"- milk\n- eggs", {Category::Text{Category::TextType::list}}, "Notes"},
        {proseOfLength(101, true), {Category::Text{Category::TextType::article}}, "Notes"},
        {proseOfLength(100, true), {Category::Text{Category::TextType::plain}}, "Other"},
        {proseOfLength(300, false), {Category::Text{Category::TextType::plain}}, "Other"},
        {"The weather was lovely on our walk today.", {Category::Text{Category::TextType::plain}}, "Other"},
        {"", {Category::Text{Category::TextType::plain}}, "Other"},
    };
    for (const HeuristicsCase& c : cases) {
        // A fixture taken for code would leave by the earlier branch and never reach the rule it
        // is meant for.
        ASSERT_FALSE(ContentClassifier::isCode(c.text)) << "fixture must not be code: " << c.text;
        EXPECT_EQ(ClipboardAI::categorizeContent(c.text), c.category) << c.text;
        EXPECT_EQ(ClipCategorizer::heuristicLabel(c.text), c.label) << c.text;
    }
}

// The colour, e-mail and telephone patterns are searched only on texts holding what
// their matches hold: that reading must never turn away a text a pattern matches.
TEST(ContentHeuristicsTest, PatternsAreSearchedOnlyWhereTheyCanMatchAndMissNothing) {
    // Two shapes use digits from outside ASCII. If a pattern accepts those as digits, the look
    // before it has to admit them too.
    const std::vector<std::string> shapes = {
        "#abc", "#1a2b3c4d", "a1b2c3", "rgba( 1 , 2 , 3 , 0.5 )", "hsl(1,2%,3%)", "rgb(\u0661,2,3)", "a@b.cd",
        "Ann <ann.example+x@mail.example.org>", "call 4155550100 now", "415-555-0100", "415.555.0100",
        "\u0664\u0661\u0665\u0665\u0665\u0665\u0660\u0661\u0660\u0660",
    };
    std::vector<std::string> texts;
    for (const std::string& shape : shapes) {
        // Each shape is tried bare, surrounded by whitespace and after another word. The ASCII
        // ones are also tried with one character missing at either end, for near misses: 12
        // shapes, 10 of them ASCII, give 56 texts.
        texts.push_back(shape);
        texts.push_back(" " + shape + "\n");
        texts.push_back("x " + shape);
        // The cuts below work on bytes, which would break a character of several bytes, so shapes
        // holding one are left out.
        if (std::all_of(shape.begin(), shape.end(), [](char c) { return c >= 0; })) {
            texts.push_back(shape.substr(0, shape.size() - 1));
            texts.push_back(shape.substr(1));
        }
    }
    // Ties the loop bound to the real number of patterns, so that an added pattern cannot go
    // untested unnoticed.
    ASSERT_EQ(ClipboardAI::_test_patternCount(), 3U);
    for (std::size_t index = 0; index < 3; ++index) {
        int matched = 0;
        for (const std::string& text : texts) {
            // The rule runs one way only: a text that is admitted need not match, but a text that
            // matches must be admitted.
            if (!ClipboardAI::_test_patternFinds(index, text)) continue;
            ++matched;
            EXPECT_TRUE(ClipboardAI::_test_patternAdmits(index, text)) << "pattern " << index << ": " << text;
        }
        // Without a single match the loop above would have checked nothing for this pattern.
        EXPECT_GT(matched, 0) << "no text reaches pattern " << index;
        // The opposite side: a look that admitted everything would pass the loop above, so
        // ordinary prose, even with the short numbers 4711 and 55, must be turned away.
        for (const char* prose : {"clip number 4711 about topic 55", "The weather was lovely on our walk today"}) {
            EXPECT_FALSE(ClipboardAI::_test_patternAdmits(index, prose)) << index << ": " << prose;
        }
    }
}

TEST(ContentHeuristicsTest, ShellCommandsByTheirTool) {
    struct Case {
        std::string text;
        Category::CommandKind kind;
    };
    const std::vector<Case> cases = {
        {"git status", Category::CommandKind::git},
        {"docker ps -a", Category::CommandKind::docker},
        {"npm install left-pad", Category::CommandKind::npm},
        {"$ make build", Category::CommandKind::other},
        {"curl -s https://example.com | jq .", Category::CommandKind::other},
        // The kind reads the untrimmed text: a leading space hides the tool.
        {"  git status", Category::CommandKind::other},
    };
    for (const Case& c : cases) {
        // The cases do not fix which of them count as code. For those that do, only the kind of
        // category is compared, by its index in the variant, and the language is left open. The
        // label is "Code" on both paths.
        if (ContentClassifier::isCode(c.text)) {
            // The code detector comes first and wins.
            EXPECT_EQ(ClipboardAI::categorizeContent(c.text).value.index(), Category::Case(Category::Code{}).index())
                << c.text;
        } else {
            EXPECT_EQ(ClipboardAI::categorizeContent(c.text), Category{Category::Command{c.kind}}) << c.text;
        }
        EXPECT_EQ(ClipCategorizer::heuristicLabel(c.text), "Code") << c.text;
    }
}

TEST(ContentHeuristicsTest, CodeComesFirstAndNamesItsLanguage) {
    struct Case {
        std::string text;
        std::string language;
    };
    // The Swift sample has a comment containing "def x:", which resembles the Python sample, and
    // must still be named Swift. In the last case the e-mail address does not turn the text into a
    // contact, and "Code" stands in for the language.
    const std::vector<Case> cases = {
        {"def main():\n    pass\n", "Python"},
        {"func load() -> Int {\n    return 1 // def x:\n}\n", "Swift"},
        {"const total = items.reduce((a, b) => a + b, 0);\nconsole.log(total);\n", "JavaScript"},
        {"public class Main {\n    public static void main(String[] args) {}\n}\n", "Java"},
        {"#include <stdio.h>\nint main(void) { return 0; }\n", "C/C++"},
        // Code that also holds an e-mail address and names no known language.
        {"if (x) {\n    send(\"ann@example.com\");\n}\n", "Code"},
    };
    for (const Case& c : cases) {
        // Stops at a fixture that is not detected as code, because the category below would then
        // come from another rule.
        ASSERT_TRUE(ContentClassifier::isCode(c.text)) << "fixture must be code: " << c.text;
        EXPECT_EQ(ClipboardAI::categorizeContent(c.text), Category{Category::Code{c.language}}) << c.text;
        EXPECT_EQ(ClipCategorizer::heuristicLabel(c.text), "Code");
    }
}

} // namespace
} // namespace velmora::testing
