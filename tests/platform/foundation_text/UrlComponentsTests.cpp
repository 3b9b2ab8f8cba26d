#include "platform/foundation/UrlComponents.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

using Opt = std::optional<std::string>;

TEST(UrlComponents, ParsesValidReferences) {
    struct Case {
        const char* text;
        Opt scheme, user, password, host;
        std::optional<std::uint16_t> port;
        std::string path;
        Opt query, fragment;
    };
    const Opt none;
    const Case cases[] = {
        {"https://example.com", "https", none, none, "example.com", {}, "", none, none},
        {"HTTP://Example.COM:8080/a/b?x=1&y#top", "HTTP", none, none, "Example.COM", 8080, "/a/b", "x=1&y", "top"},
        {"ftp://user:p%40ss@files.example.org/pub", "ftp", "user", "p%40ss", "files.example.org", {}, "/pub", none, none},
        {"http://user@host/", "http", "user", none, "host", {}, "/", none, none},
        {"http://[::1]:631/admin", "http", none, none, "::1", 631, "/admin", none, none},
        {"http://[2001:db8::7]/c=GB?objectClass?one", "http", none, none, "2001:db8::7", {}, "/c=GB", "objectClass?one", none},
        {"http://[v7.fe80::1]/", "http", none, none, "v7.fe80::1", {}, "/", none, none},
        {"http://host:/", "http", none, none, "host", {}, "/", none, none},
        {"http://example.com/?", "http", none, none, "example.com", {}, "/", "", none},
        {"http://example.com/#", "http", none, none, "example.com", {}, "/", none, ""},
        {"mailto:someone@example.com?subject=Hi", "mailto", none, none, none, {}, "someone@example.com", "subject=Hi", none},
        {"file:///", "file", none, none, "", {}, "/", none, none},
        {"file:///home/user/a%20b.txt", "file", none, none, "", {}, "/home/user/a%20b.txt", none, none},
        {"urn:isbn:0451450523", "urn", none, none, none, {}, "isbn:0451450523", none, none},
        {"https://example.com/caf%C3%A9", "https", none, none, "example.com", {}, "/caf%C3%A9", none, none},
        {"//cdn.example.com/x.js", none, none, none, "cdn.example.com", {}, "/x.js", none, none},
        {"/absolute/path", none, none, none, none, {}, "/absolute/path", none, none},
        {"relative/a:b", none, none, none, none, {}, "relative/a:b", none, none},
        {"?only=query", none, none, none, none, {}, "", "only=query", none},
        {"#frag", none, none, none, none, {}, "", none, "frag"},
        {"http://192.168.0.1:65535", "http", none, none, "192.168.0.1", 65535, "", none, none},
    };
    for (const auto& c : cases) {
        const auto url = UrlComponents::parse(c.text);
        ASSERT_TRUE(url.has_value()) << c.text;
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->user, c.user) << c.text;
        EXPECT_EQ(url->password, c.password) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(url->query, c.query) << c.text;
        EXPECT_EQ(url->fragment, c.fragment) << c.text;
        // An empty port is dropped when written; everything else is written back as read.
        const std::string written = std::string(c.text) == "http://host:/" ? "http://host/" : c.text;
        EXPECT_EQ(url->absoluteString(), written);
    }
}

TEST(UrlComponents, RefusesInvalidStrings) {
    for (const char* text : {
             "",
             "http://exa mple.com",
             "https://example.com/a b",
             " https://example.com",
             "https://example.com/\xC3\xA9",   // non-ASCII must be percent-encoded
             "https://example.com/100%",
             "https://example.com/%zz",
             "http://[::1/",
             "http://[not-ipv6]/",
             "http://[::1]x/",
             "http://host:80a/",
             "http://host:65536/",
             "http://a@b@c/",
             "http://exa<mple>.com",
             "http://example.com/{x}",
             "http://example.com/a|b",
             "http://example.com/\"q\"",
             "http://example.com/a\\b",
             "1http://example.com",
             ":nothing",
             "a b:c",
             "http://example.com/#a#b",
             "http://ho^st/",
         }) {
        EXPECT_FALSE(UrlComponents::parse(text).has_value()) << text;
    }
}

TEST(UrlComponents, ComparisonHelpersAndQueryItems) {
    const auto url = UrlComponents::parse("HTTPS://Ex%41mple.COM/p?a=1&b=x%20y&c&=v&d=%E2%82%AC&e=1+2&a=2").value();
    EXPECT_EQ(url.lowercasedScheme(), "https");
    EXPECT_EQ(url.normalizedHost(), "example.com");
    EXPECT_EQ(url.host, "Ex%41mple.COM") << "the host as written is kept";
    const std::vector<UrlComponents::QueryItem> expected = {
        {"a", "1"}, {"b", "x y"}, {"c", std::nullopt}, {"", "v"}, {"d", "\xE2\x82\xAC"}, {"e", "1+2"}, {"a", "2"}};
    EXPECT_EQ(url.queryItems(), expected);
    EXPECT_TRUE(UrlComponents::parse("http://h/?").value().queryItems().empty());
    EXPECT_TRUE(UrlComponents::parse("http://h/").value().queryItems().empty());
}

TEST(UrlComponents, PercentEncodingPerComponent) {
    struct Case {
        const char* text;
        UrlComponents::Component component;
        const char* encoded;
    };
    using C = UrlComponents::Component;
    const Case cases[] = {
        {"a b/c?d#e", C::path, "a%20b/c%3Fd%23e"},
        {"a b/c?d#e", C::query, "a%20b/c?d%23e"},
        {"k=v&w+x", C::queryItem, "k%3Dv%26w%2Bx"},
        {"user:name@x", C::user, "user%3Aname%40x"},
        {"caf\xC3\xA9", C::fragment, "caf%C3%A9"},
        {"~-._!$'()*,;", C::host, "~-._!$'()*,;"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlComponents::percentEncode(c.text, c.component), c.encoded) << c.text;

    EXPECT_EQ(UrlComponents::percentDecode("caf%C3%a9%20%2B"), "caf\xC3\xA9 +");
    EXPECT_EQ(UrlComponents::percentDecode("plain"), "plain");
    EXPECT_FALSE(UrlComponents::percentDecode("%").has_value());
    EXPECT_FALSE(UrlComponents::percentDecode("%4").has_value());
    EXPECT_FALSE(UrlComponents::percentDecode("%G0").has_value());
    EXPECT_FALSE(UrlComponents::percentDecode("%FF").has_value()) << "not UTF-8";
}

TEST(UrlComponents, BuildsURLsFromParts) {
    UrlComponents url;
    url.scheme = "https";
    url.host = "example.com";
    url.path = "/" + UrlComponents::percentEncode("a file.txt", UrlComponents::Component::path);
    url.setQueryItems({{"q", "caf\xC3\xA9 & more"}, {"flag", std::nullopt}});
    EXPECT_EQ(url.absoluteString(), "https://example.com/a%20file.txt?q=caf%C3%A9%20%26%20more&flag");
    EXPECT_EQ(UrlComponents::parse(url.absoluteString())->queryItems(), url.queryItems());

    UrlComponents ipv6;
    ipv6.scheme = "http";
    ipv6.host = "fe80::1";
    ipv6.port = 8080;
    EXPECT_EQ(ipv6.absoluteString(), "http://[fe80::1]:8080");

    url.setQueryItems({});
    EXPECT_FALSE(url.query.has_value());
}

TEST(UrlComponents, QueryItemsWithEmptyNamesKeepTheirPlace) {
    using Items = std::vector<UrlComponents::QueryItem>;
    struct Case {
        Items items;
        const char* query;
    };
    const Case cases[] = {
        {{{"", std::nullopt}, {"a", "1"}}, "&a=1"},
        {{{"", std::nullopt}, {"", std::nullopt}, {"b", std::nullopt}}, "&&b"},
        {{{"a", "1"}, {"", std::nullopt}}, "a=1&"},
        {{{"", ""}, {"c", "3"}}, "=&c=3"},
        {{{"", "v"}, {"", std::nullopt}, {"d", "4"}}, "=v&&d=4"},
    };
    for (const Case& c : cases) {
        UrlComponents url = UrlComponents::parse("https://example.com/p").value();
        url.setQueryItems(c.items);
        EXPECT_EQ(url.query, c.query);
        EXPECT_EQ(url.queryItems(), c.items) << c.query;
        EXPECT_EQ(UrlComponents::parse(url.absoluteString())->queryItems(), c.items) << c.query;
    }
}

TEST(UrlComponents, RefusesPartsThatDoNotFormAURL) {
    UrlComponents relativeAfterHost;
    relativeAfterHost.scheme = "http";
    relativeAfterHost.host = "h";
    relativeAfterHost.path = "no-slash";
    EXPECT_THROW(relativeAfterHost.absoluteString(), std::invalid_argument);

    UrlComponents unencoded;
    unencoded.scheme = "http";
    unencoded.host = "h";
    unencoded.path = "/a b";
    EXPECT_THROW(unencoded.absoluteString(), std::invalid_argument);

    UrlComponents portWithoutHost;
    portWithoutHost.path = "/x";
    portWithoutHost.port = 80;
    EXPECT_THROW(portWithoutHost.absoluteString(), std::invalid_argument);

    UrlComponents looksLikeAScheme;
    looksLikeAScheme.path = "a:b";
    EXPECT_THROW(looksLikeAScheme.absoluteString(), std::invalid_argument);

    UrlComponents authorityInPath;
    authorityInPath.scheme = "x";
    authorityInPath.path = "//evil.example/";
    EXPECT_THROW(authorityInPath.absoluteString(), std::invalid_argument);

    EXPECT_THROW(UrlComponents{}.absoluteString(), std::invalid_argument);
}

} // namespace
} // namespace velmora
