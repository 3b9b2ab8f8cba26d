/*
 * Splits a URL or relative reference into its parts, writes the parts back as text, and converts
 * between query text and name/value items. Parsing checks each part against its permitted
 * characters but keeps percent escapes as written; decoding happens only when a normalized host or
 * the query items are asked for. An absent part and an empty one stay distinct, except that an
 * empty port counts as absent. Writing runs the result through the parser again, so a change to
 * either side must keep the two in step.
 */
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/Hex.hpp"

#include "platform/foundation/Text.hpp"

#include <arpa/inet.h>

#include <stdexcept>

namespace velmora {

namespace {

// These classes are plain ASCII tests, independent of the C locale. Bytes from 0x80 up fail all of
// them, so non-ASCII text has to arrive percent-escaped.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool urlIsDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return urlIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || urlIsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Whether every byte is allowed by `allowed` or starts a well-formed percent escape.
template <typename Allowed>
bool isValidComponent(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" is refused, "%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isValidScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return false;
    for (const char c : text) {
        if (!isAlpha(c) && !urlIsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Leaves out ":" because it separates user from password and host from port.
bool isUserinfoChar(char c) { return isUnreserved(c) || isSubDelim(c); }
bool isPathChar(char c) { return isPchar(c) || c == '/'; }
bool isQueryChar(char c) { return isPchar(c) || c == '/' || c == '?'; }

// Takes the text between the brackets, without them. No IPv6 address starts with "v", so the first
// letter settles which form is checked.
bool isValidIpLiteral(std::string_view literal) {
    if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        const auto dot = literal.find('.');
        // A dot index below 2 means no digit stands between "v" and the dot, as in "v.a"; a dot in
        // last place leaves nothing after it.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == literal.size()) return false;
        for (std::size_t i = 1; i < dot; ++i) {
            if (!isHex(literal[i])) return false;
        }
        for (std::size_t i = dot + 1; i < literal.size(); ++i) {
            const char c = literal[i];
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
        }
        return true;
    }
    in6_addr address{};
    return ::inet_pton(AF_INET6, std::string(literal).c_str(), &address) == 1;
}

// Fills user, password, host and port from the text between "//" and the path. Fields may already
// be set when it returns false, so the caller has to drop url then, as parse does.
bool parseAuthority(std::string_view authority, UrlComponents& url) {
    std::string_view hostPort = authority;
    // Splits at the first "@". A second one lands in the host or port, where it is refused.
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        // Only the first colon separates: "a:b:c" is user "a" with password "b:c", which is why a
        // password may contain colons and a user may not.
        if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
            url.user = std::string(userinfo.substr(0, colon));
            url.password = std::string(userinfo.substr(colon + 1));
        } else {
            url.user = std::string(userinfo);
        }
        const auto passwordChar = [](char c) { return isUserinfoChar(c) || c == ':'; };
        if (!isValidComponent(*url.user, isUserinfoChar)) return false;
        if (url.password && !isValidComponent(*url.password, passwordChar)) return false;
    }

    std::string_view portText;
    bool hasPort = false;
    // Brackets are handled first because the colons inside them are not port separators:
    // "[::1]:80" gives host "::1" and port text "80". The host is stored without brackets.
    if (!hostPort.empty() && hostPort[0] == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view literal = hostPort.substr(1, close - 1);
        if (!isValidIpLiteral(literal)) return false;
        url.host = std::string(literal);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        const auto colon = hostPort.find(':');
        const std::string_view host = hostPort.substr(0, colon);
        if (!isValidComponent(host, isUserinfoChar)) return false;
        url.host = std::string(host);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = hostPort.substr(colon + 1);
        }
    }

    // A colon with nothing after it leaves the port unset.
    if (hasPort && !portText.empty()) {
        std::uint32_t port = 0;
        for (const char c : portText) {
            if (!urlIsDigit(c)) return false;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Checking after each digit keeps the number from overflowing however long the text
            // is; leading zeros are accepted, so "0080" is 80.
            if (port > 65535) return false;
        }
        url.port = static_cast<std::uint16_t>(port);
    }
    return true;
}

std::string lowercasedAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

// Returns nothing for empty text or when a part contains a character it may not hold. The parts
// are cut off in a fixed order: scheme, fragment, query, authority, and what remains is the path.
std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    UrlComponents url;
    std::string_view rest = text;

    // Stopping at whichever delimiter comes first keeps "a/b:c" a relative path instead of reading
    // a scheme.
    const auto schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
        // Before any "/", "?" or "#", a colon either ends a scheme or makes the reference invalid.
        if (!isValidScheme(rest.substr(0, schemeEnd))) return std::nullopt;
        url.scheme = std::string(rest.substr(0, schemeEnd));
        rest.remove_prefix(schemeEnd + 1);
    }

    // The fragment goes before the query because it may itself contain "?": "a#b?c" has the
    // fragment "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!isValidComponent(fragment, isQueryChar)) return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!isValidComponent(query, isQueryChar)) return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, question);
    }

    // With query and fragment already gone, the authority runs to the next "/" or the end. That
    // slash stays in the path, so "//h/x" gives "/x" and "//h" an empty path.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!isValidComponent(rest, isPathChar)) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

// Parts are written as they stand, without encoding, so they must already be escaped. Throws
// std::invalid_argument when they cannot be written as a URL that parses back to equal parts.
std::string UrlComponents::absoluteString() const {
    std::string text;
    if (scheme) text += *scheme + ":";
    if (host) {
        text += "//";
        if (user) {
            text += *user;
            if (password) text += ":" + *password;
            text += "@";
        }
        // A colon in the host marks an IP literal, which needs its brackets back so the colon is
        // not read as a port separator.
        text += host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
        if (port) text += ":" + std::to_string(*port);
    } else if (user || password || port) {
        throw std::invalid_argument("a user, password or port needs a host");
    }
    if (host && !path.empty() && path[0] != '/') throw std::invalid_argument("the path after a host must start with /");
    text += path;
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;

    // Whatever is written must read back as the same parts.
    const auto reparsed = parse(text);
    if (text.empty() || !reparsed || *reparsed != *this) throw std::invalid_argument("the parts do not form a URL");
    return text;
}

std::optional<std::string> UrlComponents::lowercasedScheme() const {
    if (!scheme) return std::nullopt;
    return lowercasedAscii(*scheme);
}

std::optional<std::string> UrlComponents::normalizedHost() const {
    // Decoding comes before folding, so "%41.com" becomes "a.com". A host that does not decode is
    // folded as written.
    if (!host) return std::nullopt;
    // Decoded bytes may be UTF-8 letters: only ASCII is folded, the rest compares exactly.
    return lowercasedAscii(percentDecode(*host).value_or(*host));
}

// Splits on the raw separators before decoding, so an escaped "&" or "=" stays inside its name or
// value. "a=1&b&c=" gives "1" for a, no value for b and an empty value for c. Text that does not
// decode is kept as written.
std::vector<UrlComponents::QueryItem> UrlComponents::queryItems() const {
    std::vector<QueryItem> items;
    if (!query || query->empty()) return items;
    std::string_view rest = *query;
    for (;;) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // Only the first "=" separates, so "a=b=c" has the value "b=c".
        const auto equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        QueryItem queryItem{percentDecode(name).value_or(std::string(name)), std::nullopt};
        if (equals != std::string_view::npos) {
            const std::string_view value = item.substr(equals + 1);
            queryItem.value = percentDecode(value).value_or(std::string(value));
        }
        items.push_back(std::move(queryItem));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// An empty list removes the query altogether, leaving no "?" in the written URL.
void UrlComponents::setQueryItems(const std::vector<QueryItem>& items) {
    if (items.empty()) {
        query.reset();
        return;
    }
    std::string text;
    // Separated by position, not by what was written so far: an item with an
    // empty name and no value writes nothing, and still takes its place.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QueryItem& item = items[i];
        if (i > 0) text += "&";
        text += percentEncode(item.name, Component::queryItem);
        if (item.value) text += "=" + percentEncode(*item.value, Component::queryItem);
    }
    query = std::move(text);
}

// Expects raw text: "%" is never among the allowed characters, so encoding "%20" again gives
// "%2520". For a host it also escapes ":", so an IPv6 literal must be stored without passing
// through here.
std::string UrlComponents::percentEncode(std::string_view text, Component component) {
    const auto allowed = [component](char c) {
        switch (component) {
        case Component::user:
        case Component::password:
        case Component::host: return isUserinfoChar(c);
        case Component::path: return isPathChar(c);
        case Component::query:
        case Component::fragment: return isQueryChar(c);
        // Escapes the item separators and also "+", which form-style readers take for a space.
        case Component::queryItem: return isQueryChar(c) && c != '&' && c != '=' && c != '+';
        }
        return false;
    };
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

// Returns nothing for a malformed escape or when the decoded bytes are not valid UTF-8, as with
// "%FF". A "+" stays a plus sign.
std::optional<std::string> UrlComponents::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
        i += 2;
    }
    // UTF-8 is checked on the whole result, since one character may span several escapes, such as
    // "%C3%A9".
    if (!Text::isValidUtf8(out)) return std::nullopt;
    return out;
}

} // namespace velmora
