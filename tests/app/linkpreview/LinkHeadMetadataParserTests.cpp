/*
 * Feeds small HTML snippets to the head parser and compares the fields it returns. The cases cover
 * how text is cleaned, which of several competing tags wins, how long values are cut or dropped,
 * and where scanning stops. Several limits are probed from both sides, so a shift by one shows up.
 * The last tests cover the decoding of raw bytes and the search for the closing head tag, which
 * work on bytes that need not be valid UTF-8.
 */
#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

LinkHeadFields parse(const std::string& html) { return LinkHeadMetadataParser::parse(std::string_view(html)); }

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(LinkHeadMetadataParserTest, TitleIsCleanedAndOnlyTheFirstUsableCounts) {
    struct Case {
        const char* name;
        std::string html;
        std::optional<std::string> title;
    };
    // A title that is empty after cleaning doesn't count, so the next one may fill the field;
    // otherwise the first wins. Entities are decoded before the cleaning, so &#0; disappears like
    // a raw control character. Some literals are split because the letters "b" and "c" would
    // otherwise be read as further digits of the hex escape before them.
    const std::vector<Case> cases = {
        {"entities, spaces", "<title>  A &amp; B  </title>", "A & B"},
        {"numeric entities", "<title>caf&#233; &#x263A;</title>", "caf\xC3\xA9 \xE2\x98\xBA"},
        {"first of two", "<title>One</title><title>Two</title>", "One"},
        {"empty first leaves it open", "<title> <b></b> </title><title>Two</title>", "Two"},
        {"attributes on title", "<TITLE lang=en>Caps</TITLE>", "Caps"},
        {"titles is not title", "<titles>x</titles><title>Real</title>", "Real"},
        {"tab becomes a space", "<title>a\tb</title>", "a b"},
        {"bidi override and zero-width space removed",
         "<title>a\xE2\x80\xAE"
         "b\xE2\x80\x8B"
         "c</title>",
         "abc"},
        {"controls removed",
         "<title>a\x01\x7F"
         "b&#0;c</title>",
         "abc"},
        {"unterminated title", "<title>never closed", std::nullopt},
        {"markup inside", "<title>a <i>b</i> c</title>", "a b c"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.html).htmlTitle, c.title) << c.name;
}

TEST(LinkHeadMetadataParserTest, LengthLimitsCutWithAnEllipsis) {
    const std::string t240(240, 'x');
    EXPECT_EQ(parse("<title>" + t240 + "</title>").htmlTitle, t240);
    // 241 characters are one too many. Keeping room for the ellipsis leaves 239, the 238 x's and
    // the space, and the space is dropped before the ellipsis is added.
    const std::string t241 = std::string(238, 'x') + " yy";
    EXPECT_EQ(parse("<title>" + t241 + "</title>").htmlTitle, std::string(238, 'x') + "\u2026");

    // The ellipsis counts towards the limit: 400 characters become 359 plus one, so 360, and the
    // 100 of the site name become 79 plus one, so 80.
    const std::string d(400, 'd');
    const auto fields = parse("<meta name=description content=\"" + d + "\"><meta property=og:site_name content=\"" +
                              std::string(100, 's') + "\">");
    EXPECT_EQ(fields.metaDescription, std::string(359, 'd') + "\u2026");
    EXPECT_EQ(fields.siteName, std::string(79, 's') + "\u2026");

    // The prefix has 20 characters, so this URL is exactly 2048 long and is kept. One character
    // more and it is dropped whole, since a shortened URL would point somewhere else.
    const std::string a2048 = "https://example.com/" + std::string(2048 - 20, 'a');
    EXPECT_EQ(parse("<meta property=og:url content=\"" + a2048 + "\">").ogURL, a2048);
    EXPECT_EQ(parse("<meta property=og:url content=\"" + a2048 + "a\">").ogURL, std::nullopt);
    EXPECT_EQ(parse("<link rel=canonical href=\"" + a2048 + "a\">").canonicalURL, std::nullopt);
}

TEST(LinkHeadMetadataParserTest, MetaAndLinkAttributes) {
    // The first non-empty value for a field wins, and within one tag the first of two equal
    // attributes. When a tag has both property and name, property decides. An unquoted value runs
    // up to the ">", so the slash in "a/" belongs to it. URLs are trimmed and their entities
    // decoded, and rel is read as a list of words, so "alternate canonical" matches.
    const auto fields =
        parse("<meta name=\"Description\" content=\"desc\">"
              "<META PROPERTY='OG:TITLE' CONTENT='Big'>"
              "<meta property=\"og:description\" name=\"description\" content=\"og\">"
              "<meta name=twitter:title content=a/>"
              "<meta property=og:site_name content=first content=second>"
              "<meta property=og:site_name content=later>"
              "<meta name=twitter:description content=\"\"><meta name=twitter:description content=\"tw\">"
              "<meta property=og:url content=\" https://example.com/a?x=1&amp;y=2 \">"
              "<link rel=\"alternate canonical\" href=\"https://example.com/c\">"
              "<link rel=canonical href=\"https://example.com/second\">");
    EXPECT_EQ(fields.metaDescription, "desc");
    EXPECT_EQ(fields.ogTitle, "Big");
    EXPECT_EQ(fields.ogDescription, "og");
    EXPECT_EQ(fields.twitterTitle, "a/");
    EXPECT_EQ(fields.siteName, "first");
    EXPECT_EQ(fields.twitterDescription, "tw");
    EXPECT_EQ(fields.ogURL, "https://example.com/a?x=1&y=2");
    EXPECT_EQ(fields.canonicalURL, "https://example.com/c");
    // The rel word must match as a whole, and a canonical link without href gives nothing.
    EXPECT_EQ(parse("<link rel=canonicalx href=/x>").canonicalURL, std::nullopt);
    EXPECT_EQ(parse("<link rel=canonical>").canonicalURL, std::nullopt);
}

TEST(LinkHeadMetadataParserTest, HiddenAndOutOfReachTagsAreNotSeen) {
    const std::string meta = "<meta name=description content=seen>";
    struct Case {
        const char* name;
        std::string html;
        bool seen;
    };
    // The tag limit is tested on both sides: after 255 tags the meta is the 256th and is seen,
    // after 256 it is not. The 65536 spaces place it just past the first 64 KiB. An unclosed
    // comment or script hides all that follows, while an overlong tag is skipped and the scan goes
    // on behind it.
    const std::vector<Case> cases = {
        {"plain", meta, true},
        {"in a comment", "<!-- " + meta + " -->", false},
        {"after a comment", "<!-- x -->" + meta, true},
        {"unterminated comment hides the rest", "<!-- x " + meta, false},
        {"in a script", "<script>var a = '" + meta + "';</script>", false},
        {"after a script", "<script>x</SCRIPT>" + meta, true},
        {"in a style", "<style>" + meta + "</style>", false},
        {"in noscript", "<noscript>" + meta + "</noscript>", false},
        {"in svg", "<svg><title>x</title>" + meta + "</svg>", false},
        {"unterminated script", "<script>" + meta, false},
        {"after </head>", "</HEAD>" + meta, false},
        {"after 256 tags", repeat("<p>", 256) + meta, false},
        {"as the 256th tag", repeat("<p>", 255) + meta, true},
        {"past 64 KiB", std::string(65536, ' ') + meta, false},
        {"after a tag longer than the window", "<p " + std::string(5000, 'a') + ">" + meta, true},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.html).metaDescription.has_value(), c.seen) << c.name;
}

TEST(LinkHeadMetadataParserTest, HostileInputsStayBounded) {
    // 64 KiB of attributes on one tag: the tag's end lies outside the search
    // window, so the tag is skipped and the scan goes on after the window.
    std::string attributes = "<meta";
    while (attributes.size() < 65000) attributes += " a=\"b\"";
    // The tag ends at about 65,030 bytes, still inside the first 64 KiB, so it is the length of
    // the tag that hides the description and not the size of the page.
    EXPECT_TRUE(parse(attributes + " content=x name=description>").isEmpty());

    // Thousands of "<" without a ">" and an unterminated quote in a meta tag.
    EXPECT_TRUE(parse(std::string(65536, '<')).isEmpty());
    // The missing quote doesn't swallow the ">": the value stops just before it.
    EXPECT_EQ(parse("<meta name=description content=\"open to the end>").metaDescription, "open to the end");

    // Attribute soup: stray "=", slashes, no values.
    const auto soup = parse("<meta = / name = description /content= \"ok\" checked>");
    // Spaces around "=" still join a name to its value, a slash separates attributes, and a bare
    // word such as "checked" does no harm.
    EXPECT_EQ(soup.metaDescription, "ok");
    EXPECT_TRUE(parse("").isEmpty());
    EXPECT_TRUE(parse("<").isEmpty());
}

TEST(LinkHeadMetadataParserTest, DecodingRepairsACutCharacterAndFallsBackToLatin1) {
    // "é" (two bytes) cut in half at byte 65536.
    std::string page = "<title>Caf\xC3\xA9</title>";
    // Pads to 65535 bytes, so the first byte of the character is the last one within 64 KiB and
    // its second byte falls outside. If that cut counted as invalid UTF-8, the whole page would be
    // read as Latin 1 and the title's own é would come out as two characters.
    page += std::string(65535 - page.size(), ' ');
    page += "\xC3\xA9";
    ASSERT_EQ(page.size(), 65537u);
    EXPECT_EQ(parse(page).htmlTitle, "Caf\xC3\xA9");
    // Invalid UTF-8 elsewhere: the whole page is read as Latin 1.
    EXPECT_EQ(parse("<title>Caf\xE9</title>").htmlTitle, "Caf\xC3\xA9");
    // In Latin 1 each byte is its own code point, so FF becomes U+00FF, which is C3 BF in UTF-8,
    // and FE becomes C3 BE.
    EXPECT_EQ(LinkHeadMetadataParser::decodeHTML("\xFF\xFE"), "\xC3\xBF\xC3\xBE");
}

TEST(LinkHeadMetadataParserTest, ClosingHeadTagDetection) {
    EXPECT_FALSE(LinkHeadMetadataParser::containsClosingHeadTag("</hea"));
    EXPECT_TRUE(LinkHeadMetadataParser::containsClosingHeadTag("<title>x</title></HeAd>"));
    // The closing ">" isn't required, and an invalid byte before the tag doesn't stop the search.
    // Below, a tag that starts after 64 KiB no longer counts.
    EXPECT_TRUE(LinkHeadMetadataParser::containsClosingHeadTag("\xFF</head"));
    EXPECT_FALSE(LinkHeadMetadataParser::containsClosingHeadTag(std::string(65536, ' ') + "</head>"));
}

} // namespace
} // namespace velmora
