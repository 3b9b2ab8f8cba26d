/*
 * Feeds short HTML strings to HTMLTokenizer and compares the tokens, or the text left after entity
 * decoding, with a written answer. Tokenizer rows share one parameterized test that first flattens
 * the token vector to a string, so order, kind, names and attributes are judged in a single
 * comparison. Entity rows call the decoder directly. The plain tests at the end build large inputs
 * in loops and check selected tokens or counts.
 */
#include "app/intelligence/transforms/HTMLTokenizer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Tokens written compactly so a table row shows the whole answer:
// text as T(...), start tags as <name attr=value/>, end tags as </name>.
std::string describe(const std::vector<HTMLToken>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        if (const auto* text = std::get_if<HTMLToken::Text>(&token.value)) {
            out += "T(" + text->text + ")";
        } else if (const auto* start = std::get_if<HTMLToken::StartTag>(&token.value)) {
            out += "<" + start->name;
            // Attributes are written in the container's own order, which is by name and not by
            // position: the quotedValues row has title first in its input and alt first in its
            // answer. Values carry no quotes, and an attribute without a value leaves a bare
            // equals sign.
            for (const auto& [name, value] : start->attributes) out += " " + name + "=" + value;
            out += start->selfClosing ? "/>" : ">";
        } else {
            // std::get throws if the variant holds anything but an end tag here, so a further
            // token kind would fail the test instead of being printed as an end tag.
            out += "</" + std::get<HTMLToken::EndTag>(token.value).name + ">";
        }
    }
    return out;
}

struct TokenCase {
    const char* name;
    std::string html;
    std::string tokens;
};

// GoogleTest prints a failing row's parameter through this overload. The suites pass no name
// generator, so their tests are merely numbered and this name leads back to the row.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenizeTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTable, Tokens) { EXPECT_EQ(describe(HTMLTokenizer::tokenize(GetParam().html)), GetParam().tokens); }

// A tag that never completes falls back to text and joins the text before it: "a <p class=x" has
// no closing angle bracket and comes back as one T. Void elements such as br count as self-closing
// without a solidus. Names are lower-cased before duplicates meet, so id=1 ID=2 leaves one id with
// the value 2.
INSTANTIATE_TEST_SUITE_P(
    Tags, TokenizeTable,
    ::testing::Values(TokenCase{"empty", "", ""}, TokenCase{"lessThanInProse", "a < b", "T(a < b)"},
                      TokenCase{"element", "<p>x</p>", "<p>T(x)</p>"},
                      TokenCase{"voidTags", "<br><img src=a.png>", "<br/><img src=a.png/>"},
                      TokenCase{"trailingSolidus", "<p/>", "<p/>"},
                      TokenCase{"solidusAfterAttribute", "<p class=a />", "<p class=a/>"},
                      TokenCase{"unquotedValueKeepsSolidus", "<a href=x/>", "<a href=x/>"},
                      TokenCase{"namesLowerCased", "<P CLASS=Big>", "<p class=Big>"},
                      TokenCase{"quotedValues", "<a title=\"a b\" alt='c \"d\"'>", "<a alt=c \"d\" title=a b>"},
                      TokenCase{"valueWithEntity", "<a title=\"x &amp; y\">", "<a title=x & y>"},
                      TokenCase{"attributeWithoutValue", "<input disabled name=n>", "<input disabled= name=n/>"},
                      TokenCase{"laterAttributeWins", "<p id=1 ID=2>", "<p id=2>"},
                      TokenCase{"spacesAroundEquals", "<p id = 3 >", "<p id=3>"},
                      TokenCase{"quotedGreaterThan", "<p title=\"a>b\">x", "<p title=a>b>T(x)"},
                      TokenCase{"endTagAlone", "</div>", "</div>"},
                      TokenCase{"endTagAttributesDropped", "</div class=x>", "</div>"},
                      TokenCase{"spaceAfterSolidus", "</ div>", "T(</ div>)"},
                      TokenCase{"badCharacterAfterName", "<p,q>x", "T(<p,q>x)"},
                      TokenCase{"unicodeName", "<\u00E9t\u00E9>", "<\u00E9t\u00E9>"},
                      TokenCase{"trailingLessThan", "a<", "T(a<)"},
                      TokenCase{"unclosedTag", "a <p class=x", "T(a <p class=x)"},
                      TokenCase{"unclosedQuoteSwallowsClose", "<p title=\"x>y", "T(<p title=\"x>y)"}));

// Unlike an unfinished tag, an unfinished script, comment or CDATA section drops everything after
// its opening. In a<!-->b-->c the first --> shares its dashes with the opening and does not end
// the comment, so b is skipped too. CDATA content is kept and its entities are decoded. Text on
// both sides of a dropped comment must end up in one token.
INSTANTIATE_TEST_SUITE_P(
    SkippedContent, TokenizeTable,
    ::testing::Values(
        TokenCase{"script", "<script>if (a < b) x = '</p>';</script>after", "T(after)"},
        TokenCase{"style", "<style>p{}</style>after", "T(after)"},
        TokenCase{"title", "<title>t</title>after", "T(after)"},
        TokenCase{"head", "<head><meta charset=utf-8></head>after", "T(after)"},
        TokenCase{"closingTagAnyCase", "<script>x</SCRIPT >after", "T(after)"},
        TokenCase{"longerNameIsNotTheClose", "<script>x</scripts>y</script>after", "T(after)"},
        TokenCase{"unclosedScriptDropsRest", "a<script>x", "T(a)"}, TokenCase{"selfClosingSvgKept", "<svg/>", "<svg/>"},
        TokenCase{"comment", "a<!-- note -->b", "T(ab)"},
        TokenCase{"commentNeedsThreeCharactersBeforeItsEnd", "a<!-->b-->c", "T(ac)"},
        TokenCase{"unclosedComment", "a<!-- note", "T(a)"}, TokenCase{"doctype", "<!DOCTYPE html>x", "T(x)"},
        TokenCase{"processingInstruction", "<?xml version=\"1.0\"?>x", "T(x)"},
        TokenCase{"cdata", "<![CDATA[a &amp; b]]>", "T(a & b)"}, TokenCase{"unclosedCdata", "x<![CDATA[a b", "T(x)"},
        TokenCase{"adjacentTextMerged", "a<!--c-->b<x", "T(ab<x)"}));

struct EntityCase {
    const char* name;
    std::string text;
    std::string decoded;
};

void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }

class EntityTable : public ::testing::TestWithParam<EntityCase> {};

TEST_P(EntityTable, Decodes) { EXPECT_EQ(HTMLTokenizer::decodeHTMLEntities(GetParam().text), GetParam().decoded); }

// A reference that cannot be decoded stays exactly as written. 4294967297 is 2^32 + 1 and would
// wrap to 1 in 32 bits, so its row catches digits summed without a range check. The length limit
// counts what stands between & and the semicolon: #x00000041 has ten characters and gives A, one
// more zero makes eleven and the text stays.
INSTANTIATE_TEST_SUITE_P(
    References, EntityTable,
    ::testing::Values(
        EntityCase{"namedDecimalHex", "&copy; &#169; &#xA9;", "\u00A9 \u00A9 \u00A9"},
        EntityCase{"nameAnyCase", "&AMP;", "&"}, EntityCase{"noSemicolon", "fish&chips", "fish&chips"},
        EntityCase{"unknownName", "&bogus;", "&bogus;"}, EntityCase{"zero", "&#0;", "&#0;"},
        EntityCase{"surrogate", "&#xD800;", "&#xD800;"}, EntityCase{"beyondUnicode", "&#x110000;", "&#x110000;"},
        EntityCase{"beyond32Bits", "&#4294967297;", "&#4294967297;"}, EntityCase{"noDigits", "&#; &#x;", "&#; &#x;"},
        EntityCase{"badDigits", "&#12a;", "&#12a;"}, EntityCase{"nbspIsPlainSpace", "a&nbsp;b", "a b"},
        EntityCase{"quotes", "&ldquo;&quot;&rdquo; &apos;", "\u201C\"\u201D '"},
        EntityCase{"tenCharacterName", "&#x00000041;", "A"},
        EntityCase{"elevenCharacterName", "&#x000000041;", "&#x000000041;"},
        EntityCase{"ampersandBeforeEntity", "&&lt;", "&<"}, EntityCase{"supplementary", "&#x1F600;", "\U0001F600"},
        EntityCase{"plainText", "no references", "no references"}));

// Inputs built to make a careless tokenizer rescan the text at every "<".
// They must come back whole and right; their speed is measured in the benchmarks.
TEST(HTMLTokenizerHostile, ManyUnclosedTagsStayText) {
    std::string html;
    // The count must be even. Each repetition adds one double quote, so 50,000 of them form 25,000
    // closed pairs and the final > stands outside quotes; one more repetition would leave it
    // inside.
    for (int i = 0; i < 50'000; ++i) html += "<a \"";
    html += ">";
    const auto tokens = HTMLTokenizer::tokenize(html);
    // Stops on an empty result, because front() on an empty vector is undefined.
    ASSERT_FALSE(tokens.empty());
    // The first "<" opens a tag whose quotes pair up to the final ">".
    EXPECT_EQ(std::get<HTMLToken::StartTag>(tokens.front().value).name, "a");
}

TEST(HTMLTokenizerHostile, QuotesThatNeverCloseLeaveText) {
    std::string html;
    for (int i = 0; i < 50'000; ++i) html += "<b ";
    // The only ">" sits inside a quote that never closes, whichever "<" the walk starts from.
    html += "\"'>";
    const auto tokens = HTMLTokenizer::tokenize(html);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::get<HTMLToken::Text>(tokens.front().value).text, html);
}

TEST(HTMLTokenizerHostile, HugeAttributeAndDeepNesting) {
    const std::string value(1 << 20, 'v');
    auto tokens = HTMLTokenizer::tokenize("<p title=\"" + value + "\">x");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(std::get<HTMLToken::StartTag>(tokens[0].value).attributes.at("title").size(), value.size());

    std::string nested;
    // Nothing closes these elements. One token per <div> is expected, so no end tags may be added
    // for elements still open.
    for (int i = 0; i < 100'000; ++i) nested += "<div>";
    tokens = HTMLTokenizer::tokenize(nested);
    EXPECT_EQ(tokens.size(), 100'000u);
}

} // namespace
} // namespace velmora
