/*
 * Decides from a link's text, and then from its resolved addresses, whether a preview request may
 * go out and where it may connect. The text rules run first and reject a link at the first one it
 * breaks, so a name lookup happens only for links that passed them all. Hosts are normalized
 * before each test, and a host that ends in a number is read as an address, not as a name. The
 * addresses that come back are the ones checked here, so a request has to connect to those and not
 * resolve the name again. The functions keep no state between calls; the word lists are constant.
 */
#include "app/popup/linkpreview/LinkHoverURLSafety.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/net/PublicAddress.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace velmora {

namespace {

// Entries must be lower case, because the name is lowercased before the lookup. The set is built
// on first use and shared by later calls.
const std::unordered_set<std::string>& capabilityQueryNames() {
    static const std::unordered_set<std::string> names{"token",
                                                       "code",
                                                       "otp",
                                                       "sig",
                                                       "signature",
                                                       "key",
                                                       "secret",
                                                       "password",
                                                       "passwd",
                                                       "pwd",
                                                       "jwt",
                                                       "assertion",
                                                       "ticket",
                                                       "session",
                                                       "session_id",
                                                       "sessionid",
                                                       "sid",
                                                       "auth",
                                                       "apikey",
                                                       "api_key",
                                                       "access_token",
                                                       "id_token",
                                                       "refresh_token",
                                                       "oobcode",
                                                       "oob_code",
                                                       "token_hash",
                                                       "magic_link",
                                                       "unsubscribe",
                                                       "confirm",
                                                       "confirmation_token",
                                                       "reset_token",
                                                       "invite_token",
                                                       "invitation_token",
                                                       "verify_token",
                                                       "verification_token",
                                                       "login_token",
                                                       "x-amz-signature",
                                                       "x-amz-credential",
                                                       "x-amz-security-token",
                                                       "x-goog-signature",
                                                       "sas"};
    return names;
}

// One of these as a whole path segment is enough to refuse a link. Matching is exact after
// lowercasing: "/unsubscribe" is refused, "/how-to-unsubscribe" is not.
const std::unordered_set<std::string>& actionPathTokens() {
    static const std::unordered_set<std::string> words{
        "unsubscribe",     "optout",     "opt-out",    "reset-password", "password-reset",
        "forgot-password", "magic-link", "magiclink",  "verify-email",   "email-verification",
        "confirm-email",   "activate",   "activation", "one-time",       "revoke"};
    return words;
}

// These words are too common to refuse a link alone. They count only when the next segment looks
// like an opaque token, so "/join/our-community-meeting" passes this rule.
const std::unordered_set<std::string>& capabilityPathPrefixes() {
    static const std::unordered_set<std::string> words{"invite",  "invitation", "join", "token", "verify",
                                                       "confirm", "reset",      "auth", "oauth", "session"};
    return words;
}

std::string safetyLower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Names and values of query items and fragment parameters.
bool safetyIsCapabilityItem(const std::string& name, const std::optional<std::string>& value) {
    const std::string lower = Text::lowercased(name);
    if (capabilityQueryNames().contains(lower)) return true;
    // Endings catch compound names the list lacks, such as "csrf_token". The underscore in "_key"
    // and "_sig" keeps ordinary words out: "monkey" does not match.
    for (std::string_view ending : {"_token", "token", "_sig", "_key"}) {
        if (lower.ends_with(ending)) return true;
    }
    // The value is tested in its original case, since the prefix is case-sensitive. It needs at
    // least 24 characters, so a short word with the same start is let through.
    return value && value->starts_with("eyJ") && Text::characterCount(*value) > 23;
}

// Reads four bytes in network order, so b must hold at least i + 4 of them. Each byte is widened
// before the shift: 192, 0, 2, 1 gives 0xC0000201.
std::uint32_t safetyIPv4At(const std::vector<std::uint8_t>& b, std::size_t i) {
    return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) |
           std::uint32_t{b[i + 3]};
}

// Marks count along with letters and numbers, so text written with combining accents is not taken
// for punctuation.
bool safetyIsAlphanumeric(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

bool ResolvedIPAddress::isPublicRoutable() const {
    // A malformed IPv6 value has no text, and no text is not public.
    return isPublicAddress(text());
}

std::string ResolvedIPAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (const auto* v4 = std::get_if<IPv4>(&address)) {
        // The stored value is in host order with the first octet on top, while inet_ntop reads
        // network order. Without htonl the octets would come out reversed on a little-endian
        // machine.
        const std::uint32_t network = htonl(v4->value);
        inet_ntop(AF_INET, &network, buffer, sizeof buffer);
        return buffer;
    }
    const auto& bytes = std::get<IPv6>(address).bytes;
    // inet_ntop reads 16 bytes from the pointer whatever the vector's size, so any other length
    // has to stop here.
    if (bytes.size() != 16) return {};
    inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

// Gives the one spelling that the later checks and the resolver use: "[2001:DB8::1]" becomes
// "2001:db8::1" and "Example.COM." becomes "example.com". Dropping the final dots matters, since
// "localhost." would otherwise miss the comparison with "localhost". The result may be empty.
std::string LinkHoverURLSafety::normalizedHost(const std::string& host) {
    std::string_view view = host;
    while (!view.empty() && (view.front() == '[' || view.front() == ']')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == '[' || view.back() == ']')) view.remove_suffix(1);
    std::string lower = Text::lowercased(view);
    while (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower;
}

// Expects a normalized host, because the suffixes are compared as lower case without a final dot.
bool LinkHoverURLSafety::isAllowedHostSyntax(const std::string& host) {
    if (host.empty() || host == "localhost") return false;
    for (std::string_view suffix :
         {".localhost", ".local", ".internal", ".home.arpa", ".arpa", ".onion", ".invalid", ".test"}) {
        if (host.ends_with(suffix)) return false;
    }
    // Literals are accepted before the dot test because an IPv6 address has no dot. Whether the
    // address is public is decided by the caller.
    if (parseIPLiteral(host)) return true;
    // A single label such as "intranet" could be completed by a local search domain, so a name
    // needs a dot. This also turns away a bare number such as "2130706433".
    return host.find('.') != std::string::npos;
}

std::optional<ResolvedIPAddress> LinkHoverURLSafety::parseIPLiteral(const std::string& host) {
    // Sixteen bytes hold either family; an IPv4 address fills just the first four.
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, host.c_str(), bytes.data()) == 1)
        return ResolvedIPAddress::ipv4(safetyIPv4At({bytes.begin(), bytes.begin() + 4}, 0));
    if (inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1)
        return ResolvedIPAddress::ipv6({bytes.begin(), bytes.end()});
    return std::nullopt;
}

std::optional<ResolvedIPAddress> LinkHoverURLSafety::parseLooseIPv4(const std::string& host, bool& isNumberHost) {
    // Set before any return, so the caller can tell a plain name (false) from a number that is not
    // a valid address (true with no result).
    isNumberHost = false;
    std::vector<std::string_view> parts;
    std::string_view rest = host;
    while (true) {
        const std::size_t dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    // One empty last part, from a final dot, is ignored. The loop above pushes at least one part
    // even for an empty host, so back() is defined.
    if (!parts.empty() && parts.back().empty() && parts.size() > 1) parts.pop_back();
    // A host "ends in a number" when its last label is all decimal digits or a 0x hex number.
    const std::string_view last = parts.back();
    const auto isDigits = [](std::string_view s, int base) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [base](char c) {
            return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        });
    };
    // A bare "0x" also counts as a number and is read as zero below, because its digit loop has
    // nothing to run over.
    const bool lastIsHex =
        (last.starts_with("0x") || last.starts_with("0X")) && (last.size() == 2 || isDigits(last.substr(2), 16));
    // "example.com" leaves here, still marked as a name. From the next line on, a return without
    // an address means a malformed number.
    if (!isDigits(last, 10) && !lastIsHex) return std::nullopt;
    isNumberHost = true;
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        if (part.empty()) return std::nullopt;
        int base = 10;
        if (part.starts_with("0x") || part.starts_with("0X")) {
            base = 16;
            part.remove_prefix(2);
        } else if (part.size() > 1 && part.front() == '0') {
            base = 8;
            part.remove_prefix(1);
        }
        // Octal parts are checked as decimal here; an 8 or 9 in them is caught by the digit test
        // below, so "08" is no address.
        if (!part.empty() && !isDigits(part, base == 16 ? 16 : 10)) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : part) {
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            if (digit >= base) return std::nullopt;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            // Checking after every digit keeps the value within 32 bits before the next
            // multiplication, so the 64-bit arithmetic cannot overflow however long the part is.
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        numbers.push_back(value);
    }
    // Parts before the last stand for one octet each.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::size_t leading = numbers.size() - 1;
    // The last part fills the octets that are left: below 2^32 when alone, below 2^24 after one
    // part, below 256 after three. The 64-bit one is needed for the shift by 32.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (4 - leading)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    // For "127.1" the sum starts at 1 and adds 127 << 24, which is 127.0.0.1. For "1.2.3" it is 3
    // + (1 << 24) + (2 << 16), which is 1.2.0.3.
    for (std::size_t i = 0; i < leading; ++i) address += numbers[i] << (8 * (3 - i));
    return ResolvedIPAddress::ipv4(static_cast<std::uint32_t>(address));
}

std::optional<ResolvedIPAddress> LinkHoverURLSafety::literalAddress(const std::string& normalized, bool& refused) {
    refused = false;
    if (auto literal = parseIPLiteral(normalized)) return literal;
    bool isNumberHost = false;
    auto loose = parseLooseIPv4(normalized, isNumberHost);
    // A host ending in a number is an address to every URL parser and
    // resolver that reads it; one that is not a valid address is refused.
    if (isNumberHost && !loose) refused = true;
    return loose;
}

std::vector<ResolvedIPAddress> LinkHoverURLSafety::systemResolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    std::vector<ResolvedIPAddress> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) return addresses;
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr) continue;
        if (entry->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
            // The bytes are copied out here, because the list they sit in is freed below.
            addresses.push_back(ResolvedIPAddress::ipv6({b, b + 16}));
        } else if (entry->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // ntohl gives the host-order value that ResolvedIPAddress stores, the reverse of the
            // step in text().
            addresses.push_back(ResolvedIPAddress::ipv4(ntohl(in->sin_addr.s_addr)));
        }
    }
    freeaddrinfo(results);
    return addresses;
}

// Needs no network, so it also guards the lookup in validatedAddresses. Parts that are absent are
// handled one by one: no scheme or host is refused, no port is accepted.
bool LinkHoverURLSafety::allowsWithoutDNS(const LinkPreviewURL& url) {
    const auto& parts = url.components();
    if (!parts.scheme || safetyLower(*parts.scheme) != "https") return false;
    // An empty user name or password that is present still counts as user info.
    if (parts.user || parts.password) return false;
    if (parts.port && *parts.port != 443) return false;
    if (!parts.host || parts.host->empty()) return false;
    const std::string host = normalizedHost(*parts.host);
    if (!isAllowedHostSyntax(host)) return false;
    bool refused = false;
    const auto literal = literalAddress(host, refused);
    if (refused) return false;
    if (literal && !literal->isPublicRoutable()) return false;
    return !carriesCapabilityOrSingleUseToken(url);
}

// A host that literalAddress refuses comes back as its normalized text, since the flag is not read
// here; the refusal itself is made in allowsWithoutDNS. The result is empty when the URL has no
// host.
std::string LinkHoverURLSafety::connectionHost(const LinkPreviewURL& url) {
    if (!url.host()) return {};
    const std::string host = normalizedHost(*url.host());
    if (parseIPLiteral(host)) return host;
    bool refused = false;
    if (auto loose = literalAddress(host, refused)) return loose->text();
    return host;
}

bool LinkHoverURLSafety::validate(const LinkPreviewURL& url, const LinkDNSResolver& dnsResolver) {
    return validatedAddresses(url, dnsResolver).has_value();
}

std::optional<std::vector<ResolvedIPAddress>> LinkHoverURLSafety::validatedAddresses(
    const LinkPreviewURL& url, const LinkDNSResolver& dnsResolver) {
    if (!allowsWithoutDNS(url)) return std::nullopt;
    if (!url.host()) return std::nullopt;
    const std::string host = normalizedHost(*url.host());
    bool refused = false;
    // An IP host is answered without the resolver, so it passes even when none was given.
    if (auto literal = literalAddress(host, refused)) {
        if (!literal->isPublicRoutable()) return std::nullopt;
        return std::vector<ResolvedIPAddress>{*literal};
    }
    if (refused || !dnsResolver) return std::nullopt;
    std::vector<ResolvedIPAddress> answers = dnsResolver(host);
    if (answers.empty()) return std::nullopt;
    // One address that is not public rejects the whole answer. Dropping just that address would
    // let a name with mixed public and private answers through.
    for (const auto& answer : answers) {
        if (!answer.isPublicRoutable()) return std::nullopt;
    }
    return answers;
}

bool LinkHoverURLSafety::carriesCapabilityOrSingleUseToken(const LinkPreviewURL& url) {
    const auto& parts = url.components();
    // Query items, the fragment and the path are searched in turn, and the first hit refuses the
    // link.
    for (const auto& item : parts.queryItems()) {
        if (safetyIsCapabilityItem(item.name, item.value)) return true;
    }
    if (parts.fragment && hasCapabilityInFragment(*parts.fragment)) return true;
    const auto components = url.pathComponents();
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        if (actionPathTokens().contains(Text::lowercased(component))) return true;
        if (component.starts_with("eyJ") && Text::characterCount(component) > 23) return true;
        // The first segment has no predecessor, hence i > 0. "/invite/a1b2c3d4e5f6g7h8i9j0" is a
        // hit: a listed word followed by 20 letters and digits.
        if (i > 0 && capabilityPathPrefixes().contains(Text::lowercased(components[i - 1])) &&
            looksLikeOpaqueToken(component)) {
            return true;
        }
    }
    return false;
}

bool LinkHoverURLSafety::hasCapabilityInFragment(const std::string& fragment) {
    std::string_view text = fragment;
    const std::size_t question = text.find('?');
    // Some pages keep a route and its own query in the fragment: "/reset?token=abc" is read as
    // "token=abc". With nothing after the question mark, the part before it is read instead.
    if (question != std::string_view::npos) {
        const std::string_view after = text.substr(question + 1);
        if (!after.empty())
            text = after;
        else
            text = text.substr(0, question);
    }
    // Without an equals sign the fragment is a plain anchor, such as "section-2", and holds no
    // parameters.
    if (text.find('=') == std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t amp = text.find('&', start);
        std::string_view piece = text.substr(start, amp == std::string_view::npos ? text.npos : amp - start);
        if (!piece.empty()) {
            // Empty parts are dropped: "=name" reads as the name, "name=" has no value.
            std::vector<std::string_view> halves;
            // Splits at the first equals sign only, so "a=b=c" has the value "b=c".
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                halves.push_back(piece);
            } else {
                if (eq > 0) halves.push_back(piece.substr(0, eq));
                if (eq + 1 < piece.size()) halves.push_back(piece.substr(eq + 1));
            }
            if (!halves.empty()) {
                std::optional<std::string> value;
                if (halves.size() > 1) value = std::string(halves[1]);
                if (safetyIsCapabilityItem(std::string(halves[0]), value)) return true;
            }
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return false;
}

// Counts characters, not bytes, and wants at least 20 with both a digit and a letter. Long
// hyphenated titles without a digit therefore do not match, and any character besides letters,
// marks, numbers, "-" and "_" rules the text out.
bool LinkHoverURLSafety::looksLikeOpaqueToken(const std::string& text) {
    if (Text::characterCount(text) < 20) return false;
    bool digit = false;
    bool letter = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = Text::nextCodePoint(text, offset);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        if ((mask & U_GC_ND_MASK) != 0) digit = true;
        if ((mask & U_GC_L_MASK) != 0) letter = true;
        if (!safetyIsAlphanumeric(c) && c != U'-' && c != U'_') return false;
    }
    return digit && letter;
}

} // namespace velmora
