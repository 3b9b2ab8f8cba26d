#include "app/popup/linkpreview/LinkHoverURLSafety.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

bool allowed(const std::string& text) {
    const auto url = LinkPreviewURL::parse(text);
    return url && LinkHoverURLSafety::allowsWithoutDNS(*url);
}

std::vector<std::uint8_t> v6(const char* text) {
    const auto address = LinkHoverURLSafety::parseIPLiteral(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address ? std::get<ResolvedIPv6>(address->address).bytes : std::vector<std::uint8_t>{};
}

struct Verdict {
    const char* url;
    bool allowed;
};

void expectVerdicts(const std::vector<Verdict>& cases) {
    for (const auto& c : cases) EXPECT_EQ(allowed(c.url), c.allowed) << c.url;
}

TEST(LinkHoverURLSafetyTest, SchemePortAndUserInfo) {
    expectVerdicts({
        {"https://example.com/a", true},
        {"HTTPS://example.com/a", true},
        {"https://example.com:443/a", true},
        {"https://example.com:8443/a", false},
        {"http://example.com/a", false},
        {"ftp://example.com/a", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://user@example.com/", false},
        {"https://:secret@example.com/", false},
        {"https://user:secret@example.com/", false},
        {"https:///path-only", false},
        {"not a url", false},
    });
}

TEST(LinkHoverURLSafetyTest, LocalAndSpecialUseHostNames) {
    expectVerdicts({
        {"https://localhost/", false},
        {"https://LOCALHOST./", false},
        {"https://printer.local/", false},
        {"https://svc.internal/", false},
        {"https://a.b.home.arpa/", false},
        {"https://1.0.0.127.in-addr.arpa/", false},
        {"https://x.onion/", false},
        {"https://site.invalid/", false},
        {"https://host.test/", false},
        {"https://app.localhost/", false},
        {"https://intranet/", false},
        {"https://Example.COM./", true},
        {"https://sub.example.co.uk/", true},
    });
}

TEST(LinkHoverURLSafetyTest, IPv4LiteralsInEverySpelling) {
    expectVerdicts({
        {"https://1.2.3.4/", true},
        {"https://10.1.2.3/", false},
        {"https://100.64.0.1/", false},
        {"https://127.0.0.1/", false},
        {"https://169.254.169.254/", false},
        {"https://172.31.255.255/", false},
        {"https://172.32.0.1/", true},
        {"https://192.168.0.1/", false},
        {"https://198.19.0.1/", false},
        {"https://198.20.0.1/", true},
        {"https://239.1.1.1/", false},
        {"https://255.255.255.255/", false},
        {"https://0.0.0.0/", false},
        // Spellings that URL parsers and resolvers read as addresses.
        {"https://2130706433/", false},      // decimal 127.0.0.1
        {"https://0177.0.0.1/", false},      // octal
        {"https://0x7f.0.0.1/", false},      // hex
        {"https://0x7f000001/", false},      // one hex number
        {"https://127.1/", false},           // two parts
        {"https://10.1/", false},            // two parts, private
        {"https://016777217/", false},       // octal 1.0.0.1, single label
        {"https://1.0x2.3.4/", true},        // 1.2.3.4, public
        {"https://1.2.3.4.5/", false},       // ends in a number but no address
        {"https://256.1.1.1/", false},       // out of range
        {"https://%31%32%37.0.0.1/", false}, // percent-encoded 127.0.0.1
        {"https://127\xE3\x80\x82"
         "0\xE3\x80\x82"
         "0\xE3\x80\x82"
         "1/",
         false},                          // ideographic full stops
        {"https://1.2.3.example/", true}, // a name, not a number
    });
}

TEST(LinkHoverURLSafetyTest, IPv6LiteralsAndEmbeddedIPv4) {
    expectVerdicts({
        {"https://[::]/", false},
        {"https://[::1]/", false},
        {"https://[::2]/", false},
        {"https://[::ffff:10.0.0.1]/", false},
        {"https://[::ffff:127.0.0.1]/", false},
        {"https://[::ffff:7f00:1]/", false},
        {"https://[::ffff:0:10.0.0.1]/", false},
        {"https://[64:ff9b::808:808]/", false},
        {"https://[2001:db8::1]/", false},
        {"https://[2001::1]/", false},
        {"https://[2001:2::1]/", false},
        {"https://[fd00::1]/", false},
        {"https://[fe80::1]/", false},
        {"https://[fec0::1]/", false},
        {"https://[ff02::1]/", false},
        {"https://[2002:a00:1::]/", false}, // 6to4 of 10.0.0.1
        {"https://[::ffff:1.2.3.4]/", true},
        {"https://[2002:102:304::]/", true},
        {"https://[2606:4700::1111]/", true},
    });
    EXPECT_FALSE(ResolvedIPAddress::ipv6({0x26, 0x06}).isPublicRoutable()); // not 16 bytes
    EXPECT_TRUE(ResolvedIPAddress::ipv6(v6("fe00::1")).isPublicRoutable());
}

TEST(LinkHoverURLSafetyTest, InternationalAndPunycodeHosts) {
    expectVerdicts({
        {"https://b\xC3\xBC"
         "cher.example/",
         true}, // bücher.example
        {"https://xn--bcher-kva.example/", true},
        {"https://"
         "\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94"
         "/",
         false}, // full-width "localhost"
        {"https://printer.\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C/", false}, // full-width ".local"
        {"https://xn--zz.example/", false},                                                       // broken punycode
        {"https://xn--ls8h.test/", false}, // punycode, special-use suffix
    });
    const auto url = LinkPreviewURL::parse("https://B\xC3\x9C"
                                           "CHER.example/x");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host(), "xn--bcher-kva.example");
    EXPECT_EQ(LinkHoverURLSafety::connectionHost(*url), "xn--bcher-kva.example");
    const auto loose = LinkPreviewURL::parse("https://0x01.0x02.0x03.0x04/");
    ASSERT_TRUE(loose.has_value());
    EXPECT_EQ(LinkHoverURLSafety::connectionHost(*loose), "1.2.3.4");
}

TEST(LinkHoverURLSafetyTest, CapabilityTokensInQueryFragmentAndPath) {
    const std::string eyJ23 = "eyJ" + std::string(20, 'a');
    const std::string eyJ24 = "eyJ" + std::string(21, 'a');
    expectVerdicts({
        {"https://example.com/p?access_token=1", false},
        {"https://example.com/p?my_token=1", false},
        {"https://example.com/p?ltoken=1", false},
        {"https://example.com/p?x_sig=1", false},
        {"https://example.com/p?api_key=1", false},
        {"https://example.com/p?Signature=1", false},
        {"https://example.com/p?code=1", false},
        {"https://example.com/p?X-Amz-Credential=a", false},
        {"https://example.com/p?page=2&sort=asc", true},
        {("https://example.com/p?state=" + eyJ24).c_str(), false},
        {("https://example.com/p?state=" + eyJ23).c_str(), true},
        {"https://example.com/#/reset?oobCode=abc", false},
        {"https://example.com/#section-2", true},
        {"https://example.com/#token=abc&x=1", false},
        {"https://example.com/#=token", false},
        {"https://example.com/#a=b?", true},
        {"https://example.com/Unsubscribe", false},
        {"https://example.com/a/magic-link/b", false},
        {("https://example.com/" + eyJ24).c_str(), false},
        {"https://example.com/invite/a1b2c3d4e5f6g7h8i9j0", false},
        {"https://example.com/Session/a1b2c3d4e5f6g7h8i9j0", false},
        {"https://example.com/invite/\xD0\xB0"
         "1b2c3d4e5f6g7h8i9j0",
         false}, // Cyrillic letter counts
        {"https://example.com/blog/a1b2c3d4e5f6g7h8i9j0", true},
        {"https://example.com/invite/abcdefghijklmnopqrstuvwxyz", true},
        {"https://example.com/invite/a1b2c3d4e5f6g7h8i9j", true},
        {"https://example.com/invite/a1b2c3d4e5.f6g7h8i9j0", true},
        {"https://example.com/invite/a1b2c3d4e5%2Df6g7h8i9j0", false}, // decoded before judging
    });
}

TEST(LinkHoverURLSafetyTest, ValidateChecksEveryResolvedAddress) {
    const auto url = *LinkPreviewURL::parse("https://News.Example.com./story");
    const auto publicA = ResolvedIPAddress::ipv4(0x5DB8D822);
    const auto publicB = *LinkHoverURLSafety::parseIPLiteral("2606:4700::1111");
    struct Case {
        const char* name;
        std::vector<ResolvedIPAddress> answers;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"all public", {publicA, publicB}, true},
        {"one private", {publicA, ResolvedIPAddress::ipv4(0x0A000005)}, false},
        {"a mapped loopback", {publicA, *LinkHoverURLSafety::parseIPLiteral("::ffff:127.0.0.1")}, false},
        {"a short IPv6 answer", {publicA, ResolvedIPAddress::ipv6({1, 2, 3})}, false},
        {"nothing (lookup failed)", {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        const LinkDNSResolver resolver = [&](const std::string& host) {
            asked.push_back(host);
            return c.answers;
        };
        EXPECT_EQ(LinkHoverURLSafety::validate(url, resolver), c.valid) << c.name;
        EXPECT_EQ(asked, std::vector<std::string>{"news.example.com"}) << c.name;
    }
    const auto addresses = LinkHoverURLSafety::validatedAddresses(url, [&](const std::string&) {
        return std::vector<ResolvedIPAddress>{publicA, publicB};
    });
    ASSERT_TRUE(addresses.has_value());
    EXPECT_EQ((*addresses)[0].text(), "93.184.216.34");
    EXPECT_EQ((*addresses)[1].text(), "2606:4700::1111");

    // Literals are judged without asking the resolver; refused links never ask it.
    int calls = 0;
    const LinkDNSResolver counting = [&](const std::string&) {
        ++calls;
        return std::vector<ResolvedIPAddress>{publicA};
    };
    EXPECT_TRUE(LinkHoverURLSafety::validate(*LinkPreviewURL::parse("https://1.2.3.4/"), counting));
    EXPECT_FALSE(LinkHoverURLSafety::validate(*LinkPreviewURL::parse("https://[::1]/"), counting));
    EXPECT_FALSE(LinkHoverURLSafety::validate(*LinkPreviewURL::parse("https://example.com/?token=1"), counting));
    EXPECT_EQ(calls, 0);
}

TEST(LinkHoverURLSafetyTest, SystemResolveReadsLiteralsAndFailsEmpty) {
    const auto loopback = LinkHoverURLSafety::systemResolve("127.0.0.1");
    ASSERT_FALSE(loopback.empty());
    EXPECT_EQ(loopback.front(), ResolvedIPAddress::ipv4(0x7F000001));
    EXPECT_TRUE(LinkHoverURLSafety::systemResolve("no-such-host.invalid").empty());
}

} // namespace
} // namespace velmora
