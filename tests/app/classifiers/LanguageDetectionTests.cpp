/*
 * Runs CodeLanguageDetector on small samples and compares the identifier it returns, with
 * plaintext as the answer when the evidence is too weak. The samples set keyword hits against
 * structural signs of JSON, XML, CSS and YAML, and show how ties and vetoes are settled. Fixed
 * samples go through one parameterised suite, while texts around the 8000 limit are built in tests
 * of their own. The last tests cover displayName, which turns an identifier into a readable label.
 */
#include "app/model/classification/CodeLanguageDetector.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

struct LanguageCase {
    const char* name;
    std::string text;
    const char* language;
};

// GoogleTest appends this to the test name, so each case name must be unique and use only letters,
// digits and underscores.
std::string languageCaseName(const ::testing::TestParamInfo<LanguageCase>& info) {
    return info.param.name;
}

class DetectLanguageTable : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DetectLanguageTable, Detects) {
    EXPECT_EQ(CodeLanguageDetector::detectLanguage(GetParam().text), GetParam().language) << GetParam().text;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LanguageCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The declarations are not indented, which keeps the nested YAML reading out of the CSS cases that
// use this text.
const std::string stylesheet = "body {\nmargin: 0;\ncolor: #333;\n}";

// A single shared keyword such as let is too little, and so are two flat YAML keys; an indented
// key, a dash line or a list item tips YAML over. JSON of this size has to parse, so one trailing
// comma drops it to plaintext. The two Ruby rows differ only in the line break: the CRLF pair does
// not count as the line feed wanted before end.
INSTANTIATE_TEST_SUITE_P(
    Samples, DetectLanguageTable,
    ::testing::Values(
        LanguageCase{"empty", "", "plaintext"},
        LanguageCase{"blank", "  \n\t ", "plaintext"},
        LanguageCase{"oneSharedKeyword", "let x = 5", "plaintext"},
        LanguageCase{"prose", "Meet me at the station at noon.", "plaintext"},
        // "def " and "return " for python (2) beat "def " for ruby (1).
        LanguageCase{"pythonTwoKeywords", "def total(a, b):\n    return a + b", "python"},
        LanguageCase{"swiftSignature", "func greet() {}", "swift"},
        LanguageCase{"jsonObject", "{\"name\": \"Ada\", \"age\": 36}", "json"},
        LanguageCase{"brokenJsonObject", "{\"name\": \"Ada\",}", "plaintext"},
        LanguageCase{"xmlDeclaration", "<?xml version=\"1.0\"?>\n<note><to>Ada</to></note>", "xml"},
        LanguageCase{"htmlPage",
                     "<!DOCTYPE html>\n<html><head><title>x</title></head>\n<body><div class=\"a\">hi</div></body></html>",
                     "html"},
        LanguageCase{"css", stylesheet, "css"},
        LanguageCase{"cssVetoedByReturn", stylesheet + "\n/* return value */", "plaintext"},
        // Indented declarations also read as a nested YAML mapping (4), which wins once CSS is vetoed.
        LanguageCase{"indentedCssVetoedFallsToYaml", "body {\n  margin: 0;\n  color: #333;\n}\n/* return */", "yaml"},
        LanguageCase{"dockerfile", "FROM debian:12\nRUN apt-get install -y curl", "docker"},
        LanguageCase{"yamlFlat", "name: build\nversion: 2", "plaintext"},
        LanguageCase{"yamlIndented", "name: build\n  version: 2", "yaml"},
        LanguageCase{"yamlWithDashes", "---\nname: build\nversion: 2", "yaml"},
        LanguageCase{"yamlListItem", "name: build\nversion: 2\n- item", "yaml"},
        LanguageCase{"sqlQuery", "SELECT id FROM users WHERE id = 1 ORDER BY id", "sql"},
        LanguageCase{"sqlInsertLine", "insert into users values (1)", "sql"},
        // "public " and "private " score alike for java and csharp; the earlier one wins.
        LanguageCase{"tieGoesToJava", "public int a;\nprivate int b;", "java"},
        LanguageCase{"shellShebang", "#!/bin/bash\necho hi", "shell"},
        LanguageCase{"rubyEndNeedsLineFeed", "module Foo\nend", "ruby"},
        LanguageCase{"rubyEndAfterCrLf", "module Foo\r\nend", "plaintext"},
        LanguageCase{"upperCaseSourceIsLowered", "IMPORT FOUNDATION", "swift"}),
    languageCaseName);

TEST(DetectLanguage, LongJsonLikeTextIsNotParsed) {
    // The loop stops just past 8000 bytes, the size above which the text is no longer parsed as
    // JSON.
    std::string text = "[";
    while (text.size() <= 8000) text += "{\"key\": 1}, ";
    text += "oops";  // not valid JSON, but above 8000 bytes only the quote-colon test runs
    EXPECT_EQ(CodeLanguageDetector::detectLanguage(text), "json");

    std::string withoutKeys = "[";
    while (withoutKeys.size() <= 8000) withoutKeys += "1, ";
    // This closes a valid JSON array, yet the answer is plaintext: at this size a quoted key with
    // a colon is needed, and a list of numbers has none.
    withoutKeys += "2]";
    EXPECT_EQ(CodeLanguageDetector::detectLanguage(withoutKeys), "plaintext");
}

TEST(DetectLanguage, OnlyTheFirst8000CharactersAreSampled) {
    // In the first check the keyword starts at character 0, inside the sample. In the second the
    // padding fills all 8000 characters, so the same keyword is not seen.
    const std::string padding(8000, 'x');
    EXPECT_EQ(CodeLanguageDetector::detectLanguage("import foundation " + padding), "swift");
    EXPECT_EQ(CodeLanguageDetector::detectLanguage(padding + " import foundation"), "plaintext");
}

TEST(DisplayName, KnownIdentifiersInAnyCase) {
    const std::pair<const char*, const char*> table[] = {
        {"swift", "Swift"}, {"JavaScript", "JavaScript"}, {"TYPESCRIPT", "TypeScript"}, {"cpp", "C++"},
        {"c", "C"},         {"CSharp", "C#"},             {"php", "PHP"},               {"yaml", "YAML"},
        {"docker", "Docker"}, {"PlainText", "Plaintext"}, {"go", "Go"},                {"shell", "Shell"},
    };
    // The lookup ignores case, and the label comes from a table, since capitalising alone could
    // not turn cpp into C++.
    for (const auto& [identifier, name] : table) EXPECT_EQ(CodeLanguageDetector::displayName(identifier), name);
}

TEST(DisplayName, UnknownIdentifiersAreCapitalisedPerWord) {
    // Only a space starts a new word, so the c after the hyphen stays lower-case. The next check
    // shows that the rest of each word is lowered: BASIC becomes Basic.
    EXPECT_EQ(CodeLanguageDetector::displayName("objective-c"), "Objective-c");
    EXPECT_EQ(CodeLanguageDetector::displayName("visual BASIC"), "Visual Basic");
    // The first letter takes two bytes in UTF-8, so raising only the first byte would miss it.
    EXPECT_EQ(CodeLanguageDetector::displayName("élan"), "Élan");
    EXPECT_EQ(CodeLanguageDetector::displayName(""), "");
}

} // namespace
} // namespace velmora
