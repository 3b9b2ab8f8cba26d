#include "app/capture/BrowserWindowTitle.hpp"
#include "app/model/preview/LinkTitleSources.hpp"
#include "CaptureTestBytes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LinkTitleSourcesTest, NormalisesOnlyHttpLinksWithAHost) {
    EXPECT_EQ(LinkTitleSources::normalized(std::string("  HTTPS://Example.COM/Path//\n")), "HTTPS://Example.COM/Path");
    EXPECT_EQ(LinkTitleSources::normalized(std::string("https://example.com/a?q=1#x")), "https://example.com/a?q=1#x");
    EXPECT_EQ(LinkTitleSources::normalized(std::string("mailto:someone@example.com")), std::nullopt);
    EXPECT_EQ(LinkTitleSources::normalized(std::string("https:///nohost")), std::nullopt);
    EXPECT_EQ(LinkTitleSources::normalized(std::string("   ")), std::nullopt);
    EXPECT_EQ(LinkTitleSources::normalized(std::nullopt), std::nullopt);
}

TEST(LinkTitleSourcesTest, ATextLongerThanAnyLinkIsNoLink) {
    const std::string start = "https://example.com/";
    const std::string longest = start + std::string(LinkTitleSources::maxLinkLength - start.size(), 'a');
    EXPECT_EQ(LinkTitleSources::normalized(longest), longest);
    EXPECT_EQ(LinkTitleSources::normalized(longest + "a"), std::nullopt);
    // The spaces and newlines around a link are not part of it.
    EXPECT_EQ(LinkTitleSources::normalized(" \n" + longest + "\n\t "), longest);
    EXPECT_EQ(LinkTitleSources::normalized(" \n" + longest + "a\n"), std::nullopt);
}

TEST(LinkTitleSourcesTest, DecodesReferencesAndRemovesTags) {
    EXPECT_EQ(LinkTitleSources::decodeEntities("&#x41;&#65;&#X41;"), "AA&#X41;");
    EXPECT_EQ(LinkTitleSources::decodeEntities("&#xD800;&#1114112;&#99999999999;"), "&#xD800;&#1114112;&#99999999999;");
    EXPECT_EQ(LinkTitleSources::decodeEntities("&amp;#39; &amp;lt; &lt;&quot;&apos;&nbsp;"), "&#39; &lt; <\"' ");
    EXPECT_EQ(LinkTitleSources::withoutTags("a<b"), "a");
    EXPECT_EQ(LinkTitleSources::withoutTags("x<br>y"), "x y");
    EXPECT_EQ(LinkTitleSources::cleaned(" \n\t "), std::nullopt);
    EXPECT_EQ(LinkTitleSources::cleaned("  a \n b\u2003c "), "a b c");
}

TEST(LinkTitleSourcesTest, TakesTheTitleOfTheAnchorOfTheCopiedLink) {
    const std::string copied = "https://example.com/page?a=1&b=2";
    const auto html = bytesOf(R"(<abbr title="x">no</abbr><a>bare</a><a href="https://other.example">Other</a>)"
                              R"(<A class="c" HREF="https://example.com/page?a=1&amp;b=2/">   My   <b>Page</b> &amp; more </a>)");
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(html, copied), "My Page & more");
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(html, std::string("https://nowhere.example")), std::nullopt);
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(html, std::string("not a link")), std::nullopt);

    std::string many;
    for (int i = 0; i < 64; ++i) many += "<a href=\"https://x.example/" + std::to_string(i) + "\">x</a>";
    many += "<a href=\"" + copied + "\">Late</a>";
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(bytesOf(many), copied), std::nullopt) << "only 64 anchors are examined";

    std::string large = "<a href=\"" + copied + "\">Big</a>";
    large.resize(LinkTitleSources::maxAnchorDataBytes + 1, ' ');
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(bytesOf(large), copied), std::nullopt);

    const Bytes latin1{'<', 'a', ' ', 'h', 'r', 'e', 'f', '=', 'h', 't', 't', 'p', ':', '/', '/', 'e', '.', 'x', '>', 'C', 'a', 'f', 0xE9, '<', '/', 'a', '>'};
    EXPECT_EQ(LinkTitleSources::titleFromAnchorIn(latin1, std::string("http://e.x")), "Café");
}

TEST(LinkTitleSourcesTest, ListOfLinksWithTitlesMustNameExactlyTheCopiedLink) {
    const std::string copied = "https://example.com";
    EXPECT_EQ(LinkTitleSources::titleFromURLsWithTitles(Json::parse(R"([["https://example.com/"], ["  Home \n page "]])"), copied),
              "Home page");
    EXPECT_EQ(LinkTitleSources::titleFromURLsWithTitles(
                  Json::parse(R"([["https://example.com", "https://b.example"], ["A", "B"]])"), copied),
              std::nullopt);
    EXPECT_EQ(LinkTitleSources::titleFromURLsWithTitles(Json::parse(R"([["https://example.com"]])"), copied), std::nullopt);
    EXPECT_EQ(LinkTitleSources::titleFromLinkMetadata(bytesOf("bplist00"), copied), std::nullopt);
}

TEST(BrowserWindowTitleTest, CutsTheBrowserSuffixWhenTheWindowShowsTheCopiedLink) {
    const std::string link = "https://example.com/article";
    struct Case {
        BrowserWindowTitle::Window window;
        std::string browser;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {{"Great Article - Google Chrome", link}, "google-chrome", "Great Article"},
        {{"Great Article - Google Chrome", " https://example.com/article/ "}, "google-chrome", "Great Article"},
        {{"Great Article - Brave", link}, "com.brave.Browser", "Great Article"},
        {{"Other - Google Chrome", "https://example.com/other"}, "google-chrome", std::nullopt},
        {{" - Google Chrome", link}, "google-chrome", std::nullopt},
        {{"Great Article — Mozilla Firefox", link}, "firefox", std::nullopt},
        {{"Great Article - Google Chrome", std::nullopt}, "google-chrome", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.title.value_or(""));
        EXPECT_EQ(BrowserWindowTitle::pageTitle(c.window, c.browser, link), c.title);
    }
    EXPECT_EQ(BrowserWindowTitle::liveFrontWindow("google-chrome", link), std::nullopt);
}

} // namespace
} // namespace velmora
