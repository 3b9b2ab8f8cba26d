#pragma once

#include "app/popup/linkpreview/LinkPreviewURL.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

struct ResolvedIPv4 {
    std::uint32_t value = 0; // first octet in the most significant byte
    bool operator==(const ResolvedIPv4&) const = default;
};
struct ResolvedIPv6 {
    std::vector<std::uint8_t> bytes{}; // network order; 16 when made here
    bool operator==(const ResolvedIPv6&) const = default;
};

// An address a host name resolves to, or an IP literal.
struct ResolvedIPAddress {
    using IPv4 = ResolvedIPv4;
    using IPv6 = ResolvedIPv6;
    std::variant<IPv4, IPv6> address{};

    static ResolvedIPAddress ipv4(std::uint32_t value) { return {IPv4{value}}; }
    static ResolvedIPAddress ipv6(std::vector<std::uint8_t> bytes) { return {IPv6{std::move(bytes)}}; }

    // Whether the address is on the public internet: not loopback, private,
    // link-local, shared, multicast, documentation, benchmarking or reserved,
    // nor an IPv6 form that embeds one of those.
    bool isPublicRoutable() const;
    // The address as text ("192.0.2.1", "2001:db8::1"); empty for a malformed IPv6 value.
    std::string text() const;

    bool operator==(const ResolvedIPAddress&) const = default;
};

// Host name to its addresses, in the resolver's order; empty on failure.
using LinkDNSResolver = std::function<std::vector<ResolvedIPAddress>(const std::string& host)>;

// Whether the link preview may touch a link at all: https on the default port,
// no user info, a public host name that is not local or special-use, only
// public addresses, and nothing that looks like a capability or single-use
// token. Stateless; every function may be called from any thread.
class LinkHoverURLSafety {
public:
    LinkHoverURLSafety() = delete;

    // Every rule that needs no name lookup. Cheap enough for view code.
    static bool allowsWithoutDNS(const LinkPreviewURL& url);
    // allowsWithoutDNS plus: every address of the host is public. The resolver
    // is called at most once, synchronously, with the normalized host.
    static bool validate(const LinkPreviewURL& url, const LinkDNSResolver& dnsResolver);
    // As validate, giving the addresses that were checked (the literal's own
    // address for an IP host): the only addresses a request may connect to.
    static std::optional<std::vector<ResolvedIPAddress>> validatedAddresses(const LinkPreviewURL& url,
                                                                            const LinkDNSResolver& dnsResolver);

    // The host a request for this URL names: the normalized host, or the
    // standard form of an address spelled loosely ("0x7f.1" as "127.0.0.1").
    static std::string connectionHost(const LinkPreviewURL& url);

    // The address when the whole text is a standard IPv4 or IPv6 literal.
    static std::optional<ResolvedIPAddress> parseIPLiteral(const std::string& host);
    // The system resolver's answers (getaddrinfo), empty on any failure. Blocks.
    static std::vector<ResolvedIPAddress> systemResolve(const std::string& host);

private:
    static std::string normalizedHost(const std::string& host);
    static bool isAllowedHostSyntax(const std::string& host);
    // An IPv4 address written the way URL hosts may spell one besides the
    // dotted quad: fewer parts ("127.1"), decimal ("2130706433"), octal
    // ("0177.0.0.1") or hex ("0x7f.0.0.1"). Nothing for a host that is not
    // such a number; `isNumberHost` tells whether the host ends in a number.
    static std::optional<ResolvedIPAddress> parseLooseIPv4(const std::string& host, bool& isNumberHost);
    static std::optional<ResolvedIPAddress> literalAddress(const std::string& normalized, bool& refused);
    static bool carriesCapabilityOrSingleUseToken(const LinkPreviewURL& url);
    static bool hasCapabilityInFragment(const std::string& fragment);
    static bool looksLikeOpaqueToken(const std::string& text);
};

} // namespace velmora
