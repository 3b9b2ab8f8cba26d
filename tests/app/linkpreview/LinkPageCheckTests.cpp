#include "app/popup/linkpreview/LinkPageCheck.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

LinkPreviewURL url(const std::string& text) {
    auto parsed = LinkPreviewURL::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : *LinkPreviewURL::parse("https://invalid.example/");
}

std::optional<LinkFetchedMetadata> check(const LinkHeadFields& fields, const std::string& requested,
                                         const std::string& landed) {
    return LinkPageCheck::usableMetadata(fields, url(requested), url(landed));
}

LinkHeadFields titled(const std::string& title) {
    LinkHeadFields fields;
    fields.htmlTitle = title;
    fields.metaDescription = "About it";
    return fields;
}

TEST(LinkPageCheckTest, LandingPagesThatAreNotThePageAsked) {
    const std::string asked = "https://example.org/articles/42";
    struct Case {
        const char* landed;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"https://example.org/articles/42", true},
        {"https://example.org/articles/43", true},
        {"https://example.org/login?next=1", false},
        {"https://example.org/a/OAuth2/start", false},
        {"https://sso.example.org/x", false},
        {"https://auth.example.org/x", false},
        {"https://id.example.org/?return=https://EXAMPLE.org/articles/42", false},
        {"https://id.example.org/?r=https%3A%2F%2Fexample.org%2Farticles%2F42", false},
        {"https://id.example.org/?r=https%253A%252F%252Fexample.org%252Farticles%252F42", false},
        // Encoded three times over what a query item gives: not seen.
        {"https://id.example.org/?r=https%2525253A%2525252F%2525252Fexample.org%2525252Farticles%2525252F42", true},
        {"https://example.org/", false},
        {"https://www.example.org", false},
        {"https://other.example/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(check(titled("A story"), asked, c.landed).has_value(), c.usable) << c.landed;
    // The same sign-in path asked for directly is judged on its head.
    EXPECT_TRUE(check(titled("A story"), "https://example.org/login", "https://example.org/login").has_value());
    // Asking for the root never trips the collapse rule.
    EXPECT_TRUE(check(titled("A story"), "https://example.org/", "https://www.example.org/").has_value());
}

TEST(LinkPageCheckTest, TitlesThatAreNotUsable) {
    struct Case {
        const char* title;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"Sign in to continue", false}, {"Log-in", false},       {"LOGIN", false},
        {"login: required", false},     {"Signing bonus", true}, {"Logistics", true},
        {"Loginsight", true},           {"?!", false},           {"\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(titled(c.title), "https://example.org/a", "https://example.org/a").has_value(), c.usable)
            << c.title;
    }
    LinkHeadFields shell;
    shell.htmlTitle = "App";
    EXPECT_FALSE(check(shell, "https://example.org/a", "https://example.org/a").has_value());
    shell.htmlTitle = "My App";
    EXPECT_TRUE(check(shell, "https://example.org/a", "https://example.org/a").has_value());
    EXPECT_FALSE(check(LinkHeadFields{}, "https://example.org/a", "https://example.org/a").has_value());
}

TEST(LinkPageCheckTest, HeadThatNamesAnotherPage) {
    const std::string page = "https://example.org/post/7?ref=x";
    LinkHeadFields fields;
    fields.htmlTitle = "Front page";
    fields.ogTitle = "Front Page!";
    fields.ogDescription = "og description";
    fields.metaDescription = "meta description";
    fields.canonicalURL = "/";
    EXPECT_FALSE(check(fields, page, page).has_value());

    fields.htmlTitle = "The post";
    EXPECT_EQ(check(fields, page, page), (LinkFetchedMetadata{"The post", "meta description", std::nullopt}));
    fields.metaDescription.reset();
    EXPECT_EQ(check(fields, page, page), (LinkFetchedMetadata{"The post", std::nullopt, std::nullopt}));

    // Differing only by a trailing "/" or the query is the same page.
    for (const char* same : {"/post/7/", "https://example.org/post/7?ref=y", "https://cdn.example.net/post/7"}) {
        fields.canonicalURL = same;
        EXPECT_EQ(check(fields, page, page)->descriptionText, "og description") << same;
    }
}

TEST(LinkPageCheckTest, TitleChoiceAndItsDescription) {
    LinkHeadFields fields;
    fields.htmlTitle = "Example";
    fields.ogTitle = "The real title";
    fields.twitterTitle = "Tweet title";
    fields.metaDescription = "meta";
    fields.twitterDescription = "twitter";
    fields.siteName = "Example";
    // The HTML title is the site name: the Open Graph title is used, with the
    // Twitter description before the meta description.
    EXPECT_EQ(check(fields, "https://example.org/a", "https://example.org/a"),
              (LinkFetchedMetadata{"The real title", "twitter", "Example"}));
    // A title equal to a host label is skipped too.
    fields.htmlTitle = "EXAMPLE";
    fields.siteName.reset();
    fields.ogTitle = "example";
    EXPECT_EQ(check(fields, "https://www.example.org/a", "https://www.example.org/a")->title, "Tweet title");
    fields.twitterTitle = "Example.";
    EXPECT_FALSE(check(fields, "https://www.example.org/a", "https://www.example.org/a").has_value());
    // The HTML title keeps the meta description over the Open Graph one.
    fields.htmlTitle = "Chosen";
    fields.ogDescription = "og";
    EXPECT_EQ(check(fields, "https://example.org/a", "https://example.org/a")->descriptionText, "meta");
}

} // namespace
} // namespace velmora
