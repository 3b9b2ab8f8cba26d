/*
 * Checks ContentClassifier::isCode by giving it short texts and comparing its answer with the
 * expected one written beside each text. One parameterized suite holds a single assertion and is
 * instantiated with several tables, grouped by the evidence a text offers: its overall shape, one
 * telling line, several weaker lines, or SQL. Separate tests at the end cover the limit on
 * examined lines and characters altered by combining marks. The cases share no state, so they can
 * run in any order or alone.
 */
#include "app/model/classification/ContentClassifier.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

struct CodeCase {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores
    // and must be unique within its table. GoogleTest rejects other names at startup.
    const char* name;
    std::string text;
    bool isCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// Turns the case name into the test name, as in WholeText/IsCodeTable.Classifies/empty. Without it
// the cases would be numbered, and inserting a row would rename those after it.
std::string codeCaseName(const ::testing::TestParamInfo<CodeCase>& info) {
    return info.param.name;
}

class IsCodeTable : public ::testing::TestWithParam<CodeCase> {};

TEST_P(IsCodeTable, Classifies) {
    EXPECT_EQ(ContentClassifier::isCode(GetParam().text), GetParam().isCode) << GetParam().text;
}

// Covers rules that judge the text as a whole. Valid JSON and markup are expected to be refused
// even with code words inside, while braces that do not parse as JSON still have their lines
// looked at. The last two rows differ only in the line break: with "\n" there are two weak lines,
// which is enough, but "\r\n" leaves one line and so one signal.
INSTANTIATE_TEST_SUITE_P(
    WholeText, IsCodeTable,
    ::testing::Values(
        CodeCase{"empty", "", false},
        CodeCase{"blank", " \n\t\u2028 ", false},
        CodeCase{"shebangAlone", "#!", true},
        CodeCase{"shebangWithSpaces", "  #!/bin/sh\n", true},
        CodeCase{"markupWithCodeInside", "<script>let x = 5; if (a) { return b; }</script>", false},
        CodeCase{"jsonObject", "{\"let\": \"x = 5;\", \"return\": \"y;\"}", false},
        CodeCase{"jsonArray", "[1, 2, {\"a\": null}]", false},
        CodeCase{"bracesNotJson", "{\n  let count = 5\n}", true},
        CodeCase{"bracesNotJsonProse", "{ some words in braces }", false},
        CodeCase{"prose", "The meeting is at noon. Bring the report and your laptop.", false},
        CodeCase{"crlfKeepsOneLine", "x = 5\r\ny += 1", false},
        CodeCase{"lfSplitsLines", "x = 5\ny += 1", true}),
    codeCaseName);

// Each text here is a single line, so a true answer has to come from that line alone. Most rows
// sit beside a near miss that shows which detail decides: "let count = 5" passes, "let x" has no
// value and "let x == 5" is a comparison. Likewise "class Foo" passes and "class foo" does not,
// because the type name needs a capital or an underscore.
INSTANTIATE_TEST_SUITE_P(
    StrongLines, IsCodeTable,
    ::testing::Values(
        CodeCase{"shellCommand", "git status", true},
        CodeCase{"shellCommandAnyCase", "Git status", true},
        CodeCase{"shellCommandAlone", "git", false},
        CodeCase{"bindingWithEquals", "let count = 5", true},
        CodeCase{"bareBinding", "let x", false},
        CodeCase{"bindingWithType", "const total:number", true},
        CodeCase{"bindingWithTypeAfterSpace", "var name : String", true},
        CodeCase{"bindingComparison", "let x == 5", false},
        CodeCase{"bindingNonIdentifierBeforeColon", "let 9lives:number", false},
        CodeCase{"functionWithParen", "def main(args)", true},
        CodeCase{"functionWithoutParen", "def main", false},
        CodeCase{"typeCapitalised", "class Foo", true},
        CodeCase{"typeUnderscore", "struct _private", true},
        CodeCase{"typeLowerCase", "class foo", false},
        CodeCase{"typeNonAsciiCapital", "enum Échelle", true},
        CodeCase{"importModule", "import os", true},
        CodeCase{"importAlone", "import", false},
        CodeCase{"includeHeader", "#include <stdio.h>", true},
        CodeCase{"fromImport", "from os import path", true},
        CodeCase{"fromProse", "from here to there", false},
        CodeCase{"usingWithSemicolon", "using namespace std;", true},
        CodeCase{"usingCapital", "using System", true},
        CodeCase{"usingProse", "using the stairs", false},
        CodeCase{"usePath", "use std::io", true},
        CodeCase{"useProse", "use the force", false},
        CodeCase{"requireCall", "require('fs')", false},
        CodeCase{"requireWithQuote", "require 'json'", true},
        CodeCase{"requireProse", "require more time", false},
        CodeCase{"packageName", "package main", true},
        CodeCase{"packageProse", "package the gifts now", false},
        CodeCase{"controlWithParen", "if (x > 0)", true},
        CodeCase{"controlWithoutParen", "if x > 0", false},
        CodeCase{"jumpWithSemicolon", "return x;", true},
        CodeCase{"jumpWithoutSemicolon", "return x", false},
        CodeCase{"modifierWithParen", "public void run()", true},
        CodeCase{"modifierWithBrace", "static class Holder {", true},
        CodeCase{"modifierProse", "public library hours", false}),
    codeCaseName);

// A line with a weak sign, such as an assignment, a call or an arrow, does not settle the matter
// alone: "x = 5" is refused. Two such lines are enough, even with prose between them. A call needs
// its name directly against the parenthesis, so "print (value)" does not count.
INSTANTIATE_TEST_SUITE_P(
    MediumSignals, IsCodeTable,
    ::testing::Values(
        CodeCase{"oneAssignment", "x = 5", false},
        CodeCase{"twoMediumLines", "x = 5\ny += 1", true},
        CodeCase{"mediumLinesApartAcrossProse", "a => b\nsome words here\nfoo(bar)", true},
        CodeCase{"callAndSemicolon", "print(value)\ncount++;", true},
        CodeCase{"callWithSpaceBeforeParen", "print (value)\nplain words", false},
        CodeCase{"parenthesisedProse", "(see above)\n(and below)", false},
        CodeCase{"twoSentencesWithArrows", "Go -> there\nThen -> back", true}),
    codeCaseName);

// Upper-case keywords are enough in "SELECT * FROM users", but lower-case ones need support, such
// as a where with an equals sign, an order by or a closing semicolon. A prose phrase like "FROM
// the" overrides even capitals, so the prosePhraseWins row is expected to be false.
INSTANTIATE_TEST_SUITE_P(
    Sql, IsCodeTable,
    ::testing::Values(
        CodeCase{"upperCaseQuery", "SELECT * FROM users", true},
        CodeCase{"lowerCaseWithWhereAndEquals", "select name from users where id = 1", true},
        CodeCase{"lowerCaseWithoutConfirmation", "select name from users", false},
        CodeCase{"lowerCaseWithOrderBy", "select name from users order by name", true},
        CodeCase{"lowerCaseWithSemicolon", "delete from users;", true},
        CodeCase{"proseSentence", "Select the best option from the list", false},
        CodeCase{"prosePhraseWins", "SELECT name FROM the table WHERE x", false},
        CodeCase{"insertValues", "INSERT INTO t (a) VALUES (1)", true},
        CodeCase{"updateSet", "UPDATE users SET name = 'x'", true},
        CodeCase{"createTable", "CREATE TABLE items (id INTEGER)", true},
        CodeCase{"dropProse", "drop me a line", false}),
    codeCaseName);

// Each prose line is followed by an empty one, so "import os" is the 41st non-blank line and must
// go unseen.
TEST(IsCode, OnlyFortyNonBlankLinesAreExamined) {
    std::string fortyProseLines;
    for (int i = 0; i < 40; ++i) fortyProseLines += "plain words on line " + std::to_string(i) + "\n\n";
    EXPECT_FALSE(ContentClassifier::isCode(fortyProseLines + "import os"));

    // With one prose line fewer, "import os" is the 40th line, the last one examined. The pair of
    // checks pins the limit from both sides.
    std::string thirtyNine;
    for (int i = 0; i < 39; ++i) thirtyNine += "plain words on line " + std::to_string(i) + "\n";
    EXPECT_TRUE(ContentClassifier::isCode(thirtyNine + "import os"));
}

TEST(IsCode, CombiningMarkChangesTheCharacter) {
    // "<" with a combining long solidus overlay is another character, so the markup
    // rule does not apply and the strong line is seen.
    EXPECT_TRUE(ContentClassifier::isCode("<\u0338 import os\nimport sys >"));
    // "#" followed by a combining mark is not "#!".
    EXPECT_FALSE(ContentClassifier::isCode("#!\u0301 hello"));
}

} // namespace
} // namespace velmora
