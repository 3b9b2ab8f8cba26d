#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// An http URL on this machine's loopback interface, the only kind of address
// LoopbackHTTPClient talks to.
//
// Parsing is strict: the scheme is "http" (any letter case), the host is
// exactly "127.0.0.1", "[::1]" or "localhost" (any letter case), there is no
// user or password and no fragment, the port (default 80) is not 0, and the
// URL parses as a whole (see UrlComponents). Anything else, including other
// spellings of a loopback address ("127.1", "0x7f.0.0.1", "[0::1]") and
// https, is refused.
struct LoopbackEndpoint {
    std::string host;          // "127.0.0.1", "::1" or "localhost"
    std::uint16_t port = 80;
    std::string pathAndQuery;  // as written, percent-encoded; "/" when the URL had no path

    static std::optional<LoopbackEndpoint> parse(std::string_view url);

    // The URL written out again: "http://" host ":" port path-and-query, an
    // IPv6 host in brackets.
    std::string url() const;

    bool operator==(const LoopbackEndpoint&) const = default;
};

} // namespace velmora
