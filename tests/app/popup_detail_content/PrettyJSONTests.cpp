/*
 * Compares prettyPrintJSON with exact expected strings, whitespace included. The table covers
 * input that is rewritten and input that comes back byte for byte; the two tests after it cover
 * deep nesting and duplicate keys.
 */
#include "app/popup/detail/DetailPreviewPanel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

struct PrettyCase {
    const char* name;
    std::string text;
    std::string expected;
};

// What the pane shows for a JSON clip: Foundation's pretty form (two spaces a level,
// `"key" : value`, slashes escaped, keys in their written order), or the text itself.
TEST(DetailPrettyJSON, PrettyPrintsObjectsAndArraysAndLeavesEverythingElseAlone) {
    // Empty containers stay on one line, and a whole-valued double such as 3.0 is written as 3.
    // Valid JSON whose top level is a string or a number is returned as it came, just like text
    // that does not parse.
    const std::vector<PrettyCase> cases = {
        {"object keeps key order", R"({"zeta":1,"alpha":"b"})", "{\n  \"zeta\" : 1,\n  \"alpha\" : \"b\"\n}"},
        {"nested array and object", R"([1,{"a":[true,null]},[]])",
         "[\n  1,\n  {\n    \"a\" : [\n      true,\n      null\n    ]\n  },\n  []\n]"},
        {"slash escaped, unicode raw", R"({"url":"https://x.io/a","name":"Zoë"})",
         "{\n  \"url\" : \"https:\\/\\/x.io\\/a\",\n  \"name\" : \"Zoë\"\n}"},
        {"integral double loses its fraction", R"({"n":3.0,"f":2.5})", "{\n  \"n\" : 3,\n  \"f\" : 2.5\n}"},
        {"empty object", "{}", "{}"},
        {"already pretty, re-indented", "{\n    \"a\":   1\n}", "{\n  \"a\" : 1\n}"},
        {"unfinished list unchanged", "[1, 2, ", "[1, 2, "},
        {"trailing garbage unchanged", R"({"a":1} tail)", R"({"a":1} tail)"},
        {"bare string at top unchanged", R"("just a string")", R"("just a string")"},
        {"bare number at top unchanged", "42", "42"},
        {"plain words unchanged", "hello there", "hello there"},
        {"empty text unchanged", "", ""},
        {"invalid UTF-8 unchanged", std::string("{\"a\":\"\xff\"}"), std::string("{\"a\":\"\xff\"}")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetailPreviewPanel::prettyPrintJSON(c.text), c.expected) << c.name;
    }
}

TEST(DetailPrettyJSON, NestingTooDeepToWriteComesBackUnchanged) {
    // 600 arrays inside one another, 1200 characters with balanced brackets: it is the depth that
    // makes the text come back as is.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_EQ(DetailPreviewPanel::prettyPrintJSON(deep), deep);
}

TEST(DetailPrettyJSON, ADuplicateKeyKeepsItsFirstPlaceAndLastValue) {
    // The key a is met first with 1 and again with 3; its line stays ahead of b and shows 3.
    EXPECT_EQ(DetailPreviewPanel::prettyPrintJSON(R"({"a":1,"b":2,"a":3})"), "{\n  \"a\" : 3,\n  \"b\" : 2\n}");
}

} // namespace
} // namespace velmora::testing
