#include "app/desktop/WebURLOpenPolicy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Script = WebURLOpenPolicy::Script;

TEST(WebURLOpenPolicyTest, OpenableLinks) {
    struct Case {
        std::string text;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases{
        {"https://example.com/path?q=1#top", "https://example.com/path?q=1#top"},
        {"  \n\thttp://example.com\r\n ", "http://example.com"},
        {"HTTPS://EXAMPLE.COM/Path", "HTTPS://EXAMPLE.COM/Path"}, // scheme and host kept as written
        {"http://example.com:8080/", "http://example.com:8080/"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"https://example.com/caf\u00e9", "https://example.com/caf%C3%A9"}, // never-valid characters are encoded
        {"https://example.com/a|b", "https://example.com/a%7Cb"},
        // A host in one non-Latin script is given in its ASCII form.
        {"https://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", "https://xn--e1afmkfd.xn--p1ai/"},
        {"https://xn--e1afmkfd.xn--p1ai/", "https://xn--e1afmkfd.xn--p1ai/"},
        {"https://example.com/a b", std::nullopt},      // inner space is never repaired
        {"https://example.com/a\u00a0b", std::nullopt}, // nor a no-break space
        {"https://exa mple.com", std::nullopt},
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"mailto:ann@example.com", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"http:example.com", std::nullopt}, // no host
        {"https://", std::nullopt},         // empty host
        {"https:///path", std::nullopt},
        {"example.com", std::nullopt},
        {"https://exa%zzmple.com", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WebURLOpenPolicy::openableURL(c.text), c.link) << c.text;
}

TEST(WebURLOpenPolicyTest, LinksWithAUserNameOrPasswordAreNotOpenable) {
    for (const std::string text : {"https://user:pass@example.com/", "https://user@example.com/",
                                   "https://bank.example@evil.example/login", "https://:@example.com/",
                                   "http://evil.example\\@bank.example/"}) {
        EXPECT_EQ(WebURLOpenPolicy::openableURL(text), std::nullopt) << text;
    }
    // An "@" after the host is only part of the path.
    EXPECT_EQ(WebURLOpenPolicy::openableURL("https://example.com/@ann"), "https://example.com/@ann");
}

TEST(WebURLOpenPolicyTest, HomographHostsAreNotOpenable) {
    struct Case {
        std::string host;
        bool risk;
    };
    const std::vector<Case> cases{
        {"example.com", false},
        {"b\u00fccher.example", false},                       // Latin-1 letters are Latin
        {"\u043f\u0440\u0438\u043c\u0435\u0440-1.\u0440\u0444", false}, // Cyrillic with digits, hyphen and dot
        {"\u03b1\u03b2\u03b3.gr", true},                      // Greek with Latin letters
        {"\u03b1\u03b2\u03b3.123", false},                    // Greek alone
        {"\u0430pple.com", true},                             // one Cyrillic letter among Latin ones
        {"\u03b1\u0431.123", true},                           // Greek and Cyrillic, no Latin
        {"ex\u200dample.com", false},                         // a joiner is inherited
        {"ex\uFDD0ample.com", false},                         // a noncharacter is inherited
        {"\u4f8b\u3048.com", true},                           // CJK with Latin
        {"\u4f8b\u3048.\u4e2d\u56fd", false},                 // one other script alone
        {"\u05d0\u05d1.\u0627\u0628", true},                  // Hebrew and Arabic
        {"xn--pple-43d.com", false},                          // punycode is plain ASCII
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WebURLOpenPolicy::isHomographRisk(c.host), c.risk) << c.host;

    EXPECT_EQ(WebURLOpenPolicy::openableURL("https://\u0430pple.com/"), std::nullopt);
    EXPECT_EQ(WebURLOpenPolicy::openableURL("https://%D0%B0pple.com/"), std::nullopt) << "an escaped host is decoded first";
    EXPECT_EQ(WebURLOpenPolicy::openableURL("https://\u03b1\u0431.example/"), std::nullopt);
    EXPECT_EQ(WebURLOpenPolicy::openableURL("https://\u4f8b.com/"), std::nullopt);
    const auto joined = WebURLOpenPolicy::openableURL("https://ex\u200dample.com/");
    ASSERT_TRUE(joined) << "a joiner between Latin letters is judged as Latin";
    EXPECT_TRUE(joined->starts_with("https://xn--")) << *joined << ": the link names the host it really goes to";
}

TEST(WebURLOpenPolicyTest, ScriptClassification) {
    struct Case {
        char32_t scalar;
        Script script;
    };
    const std::vector<Case> cases{
        {U' ', Script::common},   {U'0', Script::common},      {U'-', Script::common},     {U'@', Script::common},
        {U'[', Script::common},   {U'~', Script::common},      {U'A', Script::latin},      {U'z', Script::latin},
        {0x80, Script::latin},    {0xE9, Script::latin},       {0x24F, Script::latin},     {0x250, Script::other},
        {0x7F, Script::other},    {0x1F, Script::other},       {0x400, Script::cyrillic},  {0x4FF, Script::cyrillic},
        {0x500, Script::other},   {0x370, Script::greek},      {0x3FF, Script::greek},     {0x600, Script::arabic},
        {0x6FF, Script::arabic},  {0x590, Script::hebrew},     {0x5FF, Script::hebrew},    {0x200C, Script::inherited},
        {0x200D, Script::inherited}, {0xFDD0, Script::inherited}, {0xFFFE, Script::inherited}, {0x4E2D, Script::other},
        {0xFF21, Script::other},  {0x0915, Script::other},     {0x0531, Script::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebURLOpenPolicy::script(c.scalar), c.script) << std::hex << static_cast<std::uint32_t>(c.scalar);
    }
    EXPECT_EQ(WebURLOpenPolicy::allowedSchemes(), (std::set<std::string, std::less<>>{"http", "https"}));
}

TEST(WebURLOpenPolicyTest, DisplayHostIsTheAsciiForm) {
    struct Case {
        std::string url;
        std::optional<std::string> host;
    };
    const std::vector<Case> cases{
        {"https://Example.COM/path", "example.com"},
        {"https://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", "xn--e1afmkfd.xn--p1ai"},
        {"https://b\u00fccher.example/", "xn--bcher-kva.example"},
        {"https://\u0430pple.com/", "xn--pple-43d.com"}, // shows what a look-alike really is
        {"https://%D0%B0pple.com/", "xn--pple-43d.com"},
        {"https://xn--e1afmkfd.xn--p1ai/", "xn--e1afmkfd.xn--p1ai"},
        {"http://[::1]:8080/", "::1"},
        {"mailto:ann@example.com", std::nullopt},
        {"not a link", std::nullopt},
        {"https://a..b/", std::nullopt}, // an empty label is no domain name
    };
    for (const auto& c : cases) EXPECT_EQ(WebURLOpenPolicy::displayHost(c.url), c.host) << c.url;
}

} // namespace
} // namespace velmora
