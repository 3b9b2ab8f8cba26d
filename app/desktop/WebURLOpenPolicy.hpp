#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// Decides whether a clip's text may be opened as a web link. Only plain http
// and https links qualify, with a host that does not mix writing systems in a
// way that can imitate another host, and without a user name or password in
// front of the host ("https://bank.example@evil.example/" reads as one host and
// goes to another). Everything else is simply not openable; nothing is shown.
struct WebURLOpenPolicy {
    // Writing systems of a host name, for the homograph test.
    enum class Script : std::uint8_t { common, latin, inherited, cyrillic, greek, arabic, hebrew, other };

    // "http" and "https", compared with the scheme in lower case.
    static const std::set<std::string, std::less<>>& allowedSchemes();

    // The link to open, or nothing. The text is trimmed; inner white space is
    // never repaired. Characters that are never valid in a URL are
    // percent-encoded as the platform's URL parser does. The link keeps the
    // scheme and host as written, except that a host outside ASCII is given in
    // its ASCII (punycode) form.
    static std::optional<std::string> openableURL(std::string_view text);

    // True when the host mixes Latin letters with another script, or two
    // non-Latin scripts. Digits, ASCII punctuation and joiners count for
    // nothing; a host wholly in one non-Latin script is no risk, and neither is
    // a host in punycode form.
    static bool isHomographRisk(std::string_view host);

    static Script script(char32_t scalar);

    // The host of a link in its ASCII form (IDNA, punycode labels for
    // non-ASCII ones, lower case), for showing where a link goes; nothing when
    // the text has no host or the host is no valid domain name.
    static std::optional<std::string> displayHost(std::string_view url);
};

} // namespace velmora
