/*
 * Pins which label a clip's text gets from its shape alone, and that the cheap check in front of
 * each pattern never hides a match. The table test runs classify from end to end, while the later
 * tests call the JSON, shell and SQL checks directly at their limits. The pattern test works
 * through the classifier's test hooks, comparing what a pattern finds with what its check admits.
 * An empty result means that no shape was recognised, which is the expected answer for ordinary
 * prose.
 */
#include "app/intelligence/ClipStructuralClassifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using ClipStructuralClassifier::classify;

// Several rows are near misses of others, so loosening a rule shows up here. "ABC-1234" is an
// identifier but "abc-1234" is not, "#1a2b3c" is a colour but the five digits of "#1a2b3" are not,
// and the "Hi Team" greeting counts as a message only with the closing and signature after it.
TEST(ClipStructuralClassifierTest, LabelsTextsByTheirShape) {
    struct Case {
        std::string text;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases = {
        {"#1a2b3c", "Other"},
        {"rgb(0, 128, 255)", "Other"},
        {"hsla(120, 50%, 50%, 0.3)", "Other"},
        {"   \n\t ", std::nullopt},
        {"[1, 2]", "Code"},
        {"git status", "Code"},
        {"$ make build", "Code"},
        {"#!/bin/sh\necho hi", "Code"},
        {"SELECT name FROM users WHERE id = 1", "Code"},
        {"diff --git a/x b/x", "Code"},
        {"--- a/x\n+++ b/x\n@@ -1 +1 @@", "Code"},
        {"<!DOCTYPE html><html></html>", "Code"},
        {"ann@example.org", "Emails & Messages"},
        {"Ann Example <ann@example.org>", "Emails & Messages"},
        {"mailto:ann@example.org", "Emails & Messages"},
        {"tel:+14155550100", "Numbers & IDs"},
        {"https://example.com/a?b=c", "Links"},
        {"ftp://files.example.com/x", "Links"},
        {"example.com/path", "Links"},
        {"From: Ann\nTo: Bob\nSubject: Lunch\n\nSee you", "Emails & Messages"},
        {"Hi Team,\nThe build is green.\n\nBest,\nSupport Desk", "Emails & Messages"},
        {"Hi Team,\nThe build is green.", std::nullopt},
        {"ABC-1234", "Numbers & IDs"},
        {"PROJ-12 (a1b2c3d)", "Numbers & IDs"},
        {"1Z999AA10123456784", "Numbers & IDs"},
        {"3f786850e387550fdab836ed7e6dc881de23001b", "Numbers & IDs"},
        {"(415) 555-0100", "Numbers & IDs"},
        {"- [ ] buy milk", "Notes"},
        {"feat(ui): add button", "Notes"},
        {"The weather was lovely on our walk today.", std::nullopt},
        {"abc-1234", std::nullopt},
        {"#1a2b3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify(c.text, {}), c.label) << c.text;
    }
}

// Each shape pattern is searched only on texts holding what its matches hold: that
// reading must never turn away a text the pattern matches, and does turn away prose.
TEST(ClipStructuralClassifierTest, PatternsAreSearchedOnlyWhereTheyCanMatchAndMissNothing) {
    const std::vector<std::string> shapes = {
        "#abc", "#1a2b3c", "#1a2b3c4d", "a1b2c3", "rgb(0,128,255)", "rgba( 1 , 2 , 3 , 0.5 )", "hsl(1,2%,3%)",
        "hsla(120, 50%, 50%, 0.3)", "rgb(\u0661,2,3)", "DROP VIEW x", "WITH a AS(", "SELECT a FROM t",
        "INSERT INTO t", "UPDATE t SET x", "DELETE FROM t", "CREATE TABLE t", "ALTER TABLE t",
        "select a from t join", "SELECT * FROM t LIMIT 1", "\u017Felect a from t where", "$ a", "$\tmake build",
        "gh pr", "npm i", "pnpm add x", "bun dev", "git status", "aws s3 ls", "cargo fmt", "jq .", "rg -n x",
        "pkill -9 x", "python3 ./x", "swiftc -o x", "curl https://x", "x@y.zz", "Ann <a@b.cd>", "ab://c",
        "To: x", "From:\tAnn", "Subject: Lunch", "Hi A,", "Hey Team!", "Dear Ann\n", "x\nBest\nAb",
        "x\n Thank you,\n Ann Example ", "x\nWarmly\nA.", "12345678-1234-1234-1234-123456789abc", "AB-1",
        "PROJ-12 (a1b2c3d)", "1Z999AA10123456784", "94123456789012345678", "1234567", "#12 34-56 7",
        "\u0661\u0662\u0663\u0664\u0665\u0666\u0667", "abcdef1", "3f786850e387550fdab836ed7e6dc881de23001b",
        "- [ ] a", "* [x] buy milk", "  - [X] done", "ci: x", "feat(ui)!: add button", "revert: y",
    };
    // Each shape is also tried at the edges of a match: with a line feed after it, a space or a
    // word before it, and on a second line. ASCII shapes also lose their last or first character.
    // "#abc" thus gives "#abc", "#abc\n", " #abc", "x #abc", "first line\n#abc", "#ab" and "abc".
    std::vector<std::string> texts;
    for (const std::string& shape : shapes) {
        texts.push_back(shape);
        texts.push_back(shape + "\n");
        texts.push_back(" " + shape);
        texts.push_back("x " + shape);
        texts.push_back("first line\n" + shape);
        const bool ascii = std::all_of(shape.begin(), shape.end(), [](char c) { return c >= 0; });
        if (!ascii) continue; // cut only where a cut leaves whole characters
        texts.push_back(shape.substr(0, shape.size() - 1));
        texts.push_back(shape.substr(1));
    }
    const std::size_t count = ClipStructuralClassifier::_test_patternCount();
    // The exact count makes this test fail when a pattern is added or removed, which is the moment
    // to extend the shapes above.
    ASSERT_EQ(count, 17U);
    for (std::size_t index = 0; index < count; ++index) {
        int matched = 0;
        for (const std::string& text : texts) {
            // The rule runs one way: a text that the pattern finds must be admitted. A text that
            // is admitted but not found costs a search and is no error, so texts without a match
            // are skipped.
            if (!ClipStructuralClassifier::_test_patternFinds(index, text)) continue;
            ++matched;
            EXPECT_TRUE(ClipStructuralClassifier::_test_patternAdmits(index, text)) << "pattern " << index << ": " << text;
        }
        // Without this, a pattern that none of the texts match would pass the loop above without
        // having been tested.
        EXPECT_GT(matched, 0) << "no text reaches pattern " << index;
        // A row of the benchmarks' seeded history and a sentence wake none of them.
        for (const char* prose : {"clip number 4711 about topic 55", "The weather was lovely on our walk today"}) {
            EXPECT_FALSE(ClipStructuralClassifier::_test_patternAdmits(index, prose)) << index << ": " << prose;
        }
    }
}

// Here the content type outranks the shape: prose like this gets no label in the table above, yet
// the code type makes it "Code", and the web link type does the same for a text that is no link.
TEST(ClipStructuralClassifierTest, CodeContentTypeDecidesWhateverTheText) {
    EXPECT_EQ(classify("The weather was lovely.", {ClipboardContentType::code}), "Code");
    EXPECT_EQ(classify("not-a-link-by-itself", {ClipboardContentType::webLink}), "Links");
}

TEST(ClipStructuralClassifierTest, BoundedTests) {
    // A JSON object beyond 65,536 bytes is not a JSON document, nor is an unclosed one.
    std::string big = "{\"k\": \"" + std::string(70'000, 'x') + "\"}";
    // The text is well formed and 70,009 bytes long (7 before the filler, 70,000 of filler, 2
    // after), so its size is the reason for the refusal.
    EXPECT_FALSE(ClipStructuralClassifier::isJSONDocument(big));
    EXPECT_FALSE(ClipStructuralClassifier::isJSONDocument("{\"a\": 1"));
    EXPECT_TRUE(ClipStructuralClassifier::isJSONDocument("[1, 2]"));
    // Identifiers are at most 128 characters on one line.
    EXPECT_EQ(classify("ABC-1234\nABC-1235", {}), std::nullopt);
    // One character past the limit of 128, and made of digits only, so the length is what rules it
    // out.
    EXPECT_EQ(classify(std::string(129, '7'), {}), std::nullopt);
    // Hex digests: 7–12 characters or exactly 32, 40 or 64, with digits and letters.
    EXPECT_EQ(classify("deadbeef", {}), std::nullopt);
    // Twenty characters with both digits and letters fall between the short range and the fixed
    // digest lengths. "deadbeef" above has an accepted length of 8 but contains no digit.
    EXPECT_EQ(classify("a1b2c3d4e5f6a7b8c9d0", {}), std::nullopt);
    EXPECT_EQ(classify("a1b2c3d", {}), "Numbers & IDs");
}

// A known command name is not enough, as "git is great" shows, and a command on the second line
// does not count. Spaces before the first line's command are allowed.
TEST(ClipStructuralClassifierTest, ShellCommandsByTheirFirstLine) {
    EXPECT_TRUE(ClipStructuralClassifier::isShellCommand("git status"));
    EXPECT_TRUE(ClipStructuralClassifier::isShellCommand("  curl -s https://x | jq .\nmore"));
    EXPECT_FALSE(ClipStructuralClassifier::isShellCommand("git is great"));
    EXPECT_FALSE(ClipStructuralClassifier::isShellCommand("echo\ngit status"));
    // Both texts contain "select" and "from", so those two words alone must not make a statement;
    // the first also has a where clause.
    EXPECT_TRUE(ClipStructuralClassifier::isSQLStatement("select a from t where b = 1"));
    EXPECT_FALSE(ClipStructuralClassifier::isSQLStatement("select your favourite from the list"));
}

} // namespace
} // namespace velmora::testing
