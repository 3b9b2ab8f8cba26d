/*
 * Checks which clipboard texts TextTransformConverters turns into JSON, and what the JSON holds.
 * Delimited tables, XML and refused inputs all run through one parameterized test, where an empty
 * expectation stands for a refusal. Separate tests pin the exact output layout and the limits on
 * nesting and header length. A second table covers the prefix probe, which judges whether a text,
 * possibly cut short, is worth offering for conversion.
 */
#include "app/intelligence/transforms/TextTransformConverters.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace velmora {
namespace {

using nlohmann::json;

struct JSONCase {
    const char* name;
    std::string text;
    // The expected value as JSON text; empty when nothing is produced.
    std::string expected;
};

void PrintTo(const JSONCase& c, std::ostream* os) { *os << c.name; }

class ConvertToJSONTable : public ::testing::TestWithParam<JSONCase> {};

TEST_P(ConvertToJSONTable, Converts) {
    const auto output = TextTransformConverters::convertToJSON(GetParam().text);
    // An empty string is not valid JSON, so it cannot collide with a real expectation. The early
    // return also keeps it away from json::parse, which would throw.
    if (GetParam().expected.empty()) {
        EXPECT_EQ(output, std::nullopt);
        return;
    }
    ASSERT_TRUE(output.has_value());
    // Parsing both sides makes key order, spacing and escape style irrelevant, so a row judges
    // values alone. The raw output is added to the message for a failing row.
    EXPECT_EQ(json::parse(*output), json::parse(GetParam().expected)) << *output;
}

// Tabs are tried as the separator before commas, so "a\tb\n1,2\t3" keeps "1,2" as one field. Empty
// lines are dropped at the end but refuse the table between rows, as does a row with too many
// fields. Repeated headers get a numbered suffix. In "a_2,a,a" the second a becomes a_2 as well,
// and its value 3 replaces the 1 already stored there.
INSTANTIATE_TEST_SUITE_P(
    Tables, ConvertToJSONTable,
    ::testing::Values(
        JSONCase{"csv", "name,age\nAnn,30\nBob,41", R"([{"name":"Ann","age":"30"},{"name":"Bob","age":"41"}])"},
        JSONCase{"tabsBeforeCommas", "a\tb\n1,2\t3", R"([{"a":"1,2","b":"3"}])"},
        JSONCase{"commasWhenTabParseFails", "a,b\n\"x\ty\",2", R"([{"a":"x\ty","b":"2"}])"},
        JSONCase{"singleRow", "x,y", ""}, JSONCase{"singleColumn", "a\nb\nc", ""},
        JSONCase{"trailingLineBreaks", "a,b\n1,2\n\n", R"([{"a":"1","b":"2"}])"},
        JSONCase{"emptyLineBetweenRows", "a,b\n1,2\n\n3,4", ""}, JSONCase{"raggedRow", "a,b\n1,2,3", ""},
        JSONCase{"quotedFields", "a,b\n\" x, \"\"y\"\"\n z \",2", R"([{"a":" x, \"y\"\n z ","b":"2"}])"},
        JSONCase{"spacesAfterClosingQuote", "a,b\n\"x\"  \t,2", R"([{"a":"x","b":"2"}])"},
        JSONCase{"textAfterClosingQuote", "a,b\n\"x\"y,2", ""}, JSONCase{"unclosedQuote", "a,b\n\"x,2", ""},
        JSONCase{"quoteInsideField", "a,b\nx\"y,2", R"([{"a":"x\"y","b":"2"}])"},
        JSONCase{"unquotedFieldsTrimmed", "a , b\n 1\t, 2 ", R"([{"a":"1","b":"2"}])"},
        JSONCase{"crlfRows", "a,b\r\n1,2\r\n3,4", R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])"},
        JSONCase{"crRows", "a,b\r1,2", R"([{"a":"1","b":"2"}])"},
        JSONCase{"repeatedHeaders", "Name,Name,Name\n1,2,3", R"([{"Name":"1","Name_2":"2","Name_3":"3"}])"},
        JSONCase{"producedNameCollides", "a_2,a,a\n1,2,3", R"([{"a_2":"3","a":"2"}])"},
        JSONCase{"emptyHeader", "a,\n1,2", ""}, JSONCase{"proseHeader", "This is not a header.,b\n1,2", ""},
        JSONCase{"shortSentenceHeader", "Total due.,b\n1,2", R"([{"Total due.":"1","b":"2"}])"},
        JSONCase{"alreadyJSONObject", "{\"a\": 1}", ""}, JSONCase{"alreadyJSONArray", " [1, 2] ", ""},
        JSONCase{"brokenJSONIsASingleRow", "[1,2", ""},
        JSONCase{"slashesAndUnicodeKept", "url,name\nhttps://a.example/x,\u00E9",
                 R"([{"url":"https://a.example/x","name":"\u00e9"}])"}));

// Attributes become keys with a leading @, and repeated children become an array. An element
// holding just text becomes a plain string, while text beside attributes or children goes under
// #text. Pieces of text around a child are joined untrimmed: "Hi " and " there" give two spaces. A
// lone <p> counts as HTML and is refused, but the same markup after an XML declaration is
// converted.
INSTANTIATE_TEST_SUITE_P(
    XML, ConvertToJSONTable,
    ::testing::Values(JSONCase{"attributesAndRepeatedChildren", "<order id=\"7\"><item>t</item><item>u</item></order>",
                               R"({"order":{"@id":"7","item":["t","u"]}})"},
                      JSONCase{"textOnlyRoot", "<note>hello</note>", R"({"note":"hello"})"},
                      JSONCase{"emptyRoot", "<empty/>", R"({"empty":""})"},
                      JSONCase{"mixedText", "<n>Hi <x>y</x> there</n>", R"({"n":{"#text":"Hi  there","x":"y"}})"},
                      JSONCase{"entitiesAndCDATA", "<r a=\"&lt;&#65;\"><![CDATA[<b>]]> &amp; x</r>",
                               R"({"r":{"@a":"<A","#text":"<b> & x"}})"},
                      JSONCase{"prefixesKept", "<a:r xmlns:a=\"urn:x\"><a:c>1</a:c></a:r>",
                               R"({"a:r":{"@xmlns:a":"urn:x","a:c":"1"}})"},
                      JSONCase{"htmlIsNotXML", "<p>hello</p>", ""},
                      JSONCase{"htmlAfterDeclaration", "<?xml version=\"1.0\"?><p>hello</p>", R"({"p":"hello"})"},
                      JSONCase{"malformed", "<a><b></a>", ""}, JSONCase{"undefinedEntity", "<a>&bogus;</a>", ""}));

// Document type declarations are refused outright, so neither internal entity
// expansion nor external entities can be reached.
INSTANTIATE_TEST_SUITE_P(
    XMLRefusals, ConvertToJSONTable,
    ::testing::Values(
        JSONCase{"doctypeAlone", "<?xml version=\"1.0\"?><!DOCTYPE r><r>x</r>", ""},
        JSONCase{"internalEntity", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", ""},
        JSONCase{"entityExpansion",
                 "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                 "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;&c;</r>",
                 ""},
        JSONCase{"externalEntity",
                 "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>", ""},
        JSONCase{"externalSubset", "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://a.example/r.dtd\"><r>x</r>",
                 ""}));

// Compares the text itself, which the tables above cannot judge: two-space indent, a space before
// each colon, and slashes left unescaped.
TEST(ConvertToJSON, WritesSortedPrettyJSONWithPlainSlashes) {
    EXPECT_EQ(TextTransformConverters::convertToJSON("name,url\nAnn,https://a.example/x"),
              "[\n  {\n    \"name\" : \"Ann\",\n    \"url\" : \"https://a.example/x\"\n  }\n]");
}

TEST(ConvertToJSON, DeepXMLIsRefusedWithoutExhaustingTheStack) {
    // The document is well formed, with as many closing tags as opening ones, so its depth is the
    // reason for the refusal. The 100 levels further down must still convert, which keeps the
    // limit from being set too low.
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<e>";
    deep += "x";
    for (int i = 0; i < 100'000; ++i) deep += "</e>";
    EXPECT_EQ(TextTransformConverters::convertToJSON(deep), std::nullopt);

    std::string moderate;
    for (int i = 0; i < 100; ++i) moderate += "<e>";
    for (int i = 0; i < 100; ++i) moderate += "</e>";
    EXPECT_TRUE(TextTransformConverters::convertToJSON(moderate).has_value());
}

TEST(ConvertToJSON, FieldFullOfQuotesIsReadWhole) {
    // Every quote after the first character is part of the unquoted field.
    const std::string quotes(200'000, '"');
    // The leading x makes the field unquoted. With a quote in first place it would be a quoted
    // field, where two quotes in a row stand for one.
    const auto output = TextTransformConverters::convertToJSON("a,b\nx" + quotes + ",2");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(json::parse(*output)[0]["a"], "x" + quotes);
}

TEST(ConvertToJSON, LongHeadersAreRefusedByCharacterCount) {
    std::string header;
    for (int i = 0; i < 128; ++i) header += "\u00E9"; // 128 characters, 256 bytes
    // A limit counted in bytes would refuse this header at 256. Adding the x below makes 129
    // characters, and the table is refused although its shape is unchanged.
    EXPECT_TRUE(TextTransformConverters::convertToJSON(header + ",b\n1,2").has_value());
    EXPECT_EQ(TextTransformConverters::convertToJSON(header + "x,b\n1,2"), std::nullopt);
}

struct ProbeCase {
    const char* name;
    std::string text;
    bool isTruncated;
    bool worthOffering;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class PrefixProbeTable : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(PrefixProbeTable, Judges) {
    EXPECT_EQ(TextTransformConverters::looksLikeTableOrXMLPrefix(GetParam().text, GetParam().isTruncated),
              GetParam().worthOffering);
}

// The flag changes the answer for the same text: "a,b\n1,2\n3" is a ragged table when whole, but
// when cut its last line is left out and two good rows remain. A cut single line leaves nothing to
// judge. U+2028 does not end a row here, so that text counts as one line. Cut XML may lack closing
// tags, but its first tag must be complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixProbeTable,
    ::testing::Values(ProbeCase{"wholeTable", "a,b\n1,2", false, true},
                      ProbeCase{"wholeBrokenTable", "a,b\n1,2\n3", false, false},
                      ProbeCase{"cutJSON", "  [{\"a\": 1}, {\"b\"", true, false},
                      ProbeCase{"cutXMLDeclaration", "<?xml version=\"1.0\"?><r><c>1</c", true, true},
                      ProbeCase{"cutXMLElement", "<data><row>1", true, true},
                      ProbeCase{"cutHTML", "<div><p>x", true, false},
                      ProbeCase{"cutAngleWithoutClose", "<data", true, false}, ProbeCase{"blank", " \n ", true, false},
                      ProbeCase{"cutTableDropsPartialLine", "a,b\n1,2\n3", true, true},
                      ProbeCase{"cutTableCRLF", "a,b\r\n1,2\r\n3", true, true},
                      ProbeCase{"cutTableLineSeparator", "a,b\u20281,2\u20283", true, false},
                      ProbeCase{"cutSingleLine", "a,b,c", true, false}));

} // namespace
} // namespace velmora
