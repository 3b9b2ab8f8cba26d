/*
 * Checks which stretches of text LinkFinder takes for links, which URL it gives each, and where it
 * places them. The table test goes through find, which turns every result into the text its range
 * covers plus its URL, so one comparison checks both. The other two tests read the ranges
 * directly, because byte and UTF-16 positions differ once the text holds non-ASCII characters.
 */
#include "platform/foundation/LinkFinder.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The defaulted comparison lets whole vectors of links be compared in one expectation.
struct Found {
    std::string text; // the characters of the link in the input
    std::string url;
    bool operator==(const Found&) const = default;
};

// Lets a failed expectation print the links readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& found) { return out << found.text << " -> " << found.url; }

// Cuts the link out of the input by its byte range, so a wrong offset or length shows up as wrong
// text even when the URL is right.
std::vector<Found> find(const std::string& text) {
    std::vector<Found> result;
    for (const auto& link : LinkFinder::findLinks(text))
        result.push_back({text.substr(link.range.utf8Offset, link.range.utf8Length), link.url});
    return result;
}

TEST(LinkFinder, FindsLinksInRunningText) {
    struct Case {
        std::string text;
        std::vector<Found> links;
    };
    const Case cases[] = {
        {"", {}},
        {"no links here, just words.", {}},
        {"see https://example.com/a?b=1#c for more", {{"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"}}},
        {"HTTPS://EXAMPLE.COM", {{"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"}}},
        {"ftp://files.example.org/pub and file:///etc/hosts",
         {{"ftp://files.example.org/pub", "ftp://files.example.org/pub"}, {"file:///etc/hosts", "file:///etc/hosts"}}},
        {"myapp://open/item", {{"myapp://open/item", "myapp://open/item"}}},
        {"mailto:someone@example.com?", {{"mailto:someone@example.com", "mailto:someone@example.com"}}},
        // Trailing punctuation stays out.
        {"Go to https://example.com/path.", {{"https://example.com/path", "https://example.com/path"}}},
        {"https://example.com/x, then https://example.org/y!",
         {{"https://example.com/x", "https://example.com/x"}, {"https://example.org/y", "https://example.org/y"}}},
        {"is it https://example.com/?", {{"https://example.com/", "https://example.com/"}}},
        {"note: https://example.com;", {{"https://example.com", "https://example.com"}}},
        // Brackets: a closing one is kept only with its partner.
        {"(see https://example.com/page)", {{"https://example.com/page", "https://example.com/page"}}},
        {"https://en.wikipedia.org/wiki/Swift_(language)",
         {{"https://en.wikipedia.org/wiki/Swift_(language)", "https://en.wikipedia.org/wiki/Swift_(language)"}}},
        {"[https://example.com]", {{"https://example.com", "https://example.com"}}},
        // Quotes and angle brackets end a link.
        {"<https://example.com/a>", {{"https://example.com/a", "https://example.com/a"}}},
        {"\"https://example.com/q\"", {{"https://example.com/q", "https://example.com/q"}}},
        {"\xE2\x80\x9Chttps://example.com\xE2\x80\x9D", {{"https://example.com", "https://example.com"}}},
        // Bare host names and www.
        {"visit www.example.com today", {{"www.example.com", "http://www.example.com"}}},
        {"example.com/path?q=1", {{"example.com/path?q=1", "http://example.com/path?q=1"}}},
        {"shop.example.co.uk:8080/x.", {{"shop.example.co.uk:8080/x", "http://shop.example.co.uk:8080/x"}}},
        {"news.dev and blog.app", {{"news.dev", "http://news.dev"}, {"blog.app", "http://blog.app"}}},
        // E-mail addresses.
        {"write to first.last+tag@mail.example.com.",
         {{"first.last+tag@mail.example.com", "mailto:first.last+tag@mail.example.com"}}},
        // Not links: unknown top-level domains, numbers, single labels, glued words, bare schemes.
        {"index.js and Node.js and file.txt and example.zz", {}},
        {"pi is 3.14 and v1.2.3", {}},
        {"localhost:8080 and a@b", {}},
        {"http:// and https://.", {}},
        {"x_example.com", {}},
        {"ex\xC3\xA9" "example.com", {}},
        {"user@@example.com", {}},
    };
    // Comparing the full lists also catches a surplus link, a missing one or a wrong order.
    for (const auto& c : cases) EXPECT_EQ(find(c.text), c.links) << c.text;
}

TEST(LinkFinder, RangesAreInBytesAndUtf16Units) {
    // "日本 😀 " takes 11 bytes and 6 UTF-16 units before the link.
    const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 https://\xE4\xBE\x8B.jp/\xC3\xA9 x";
    const auto links = LinkFinder::findLinks(text);
    ASSERT_EQ(links.size(), 1u);
    // Before the link stand 6 + 1 + 4 + 1 = 12 bytes, or 2 + 1 + 2 + 1 = 6 units. The link has 8 +
    // 3 + 4 + 2 = 17 bytes, since the ideograph takes 3 and "é" 2, but 8 + 1 + 4 + 1 = 14 units.
    EXPECT_EQ(links[0].range, (TextRange{12, 17, 6, 14}));
    // The non-ASCII host and path come back as written, neither Punycode nor percent-encoded.
    EXPECT_EQ(links[0].url, "https://\xE4\xBE\x8B.jp/\xC3\xA9");
}

TEST(LinkFinder, LinksComeInOrderOfAppearance) {
    // An address, a link with a scheme and a bare host are mixed, so results grouped by kind
    // instead of by position could come out in another order.
    const auto links = LinkFinder::findLinks("a@example.com then http://b.example.org then c.example.net");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "mailto:a@example.com");
    EXPECT_EQ(links[1].url, "http://b.example.org");
    EXPECT_EQ(links[2].url, "http://c.example.net");
    EXPECT_LT(links[0].range.utf8Offset, links[1].range.utf8Offset);
    EXPECT_LT(links[1].range.utf16Location, links[2].range.utf16Location);
}

} // namespace
} // namespace velmora
