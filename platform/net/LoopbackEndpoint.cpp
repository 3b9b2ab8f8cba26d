/*
 * Splits a URL with UrlComponents, keeps it only if its parts pass the loopback checks, and writes
 * it out again in one fixed form, with the port always shown.
 */
#include "platform/net/LoopbackEndpoint.hpp"

#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

std::optional<LoopbackEndpoint> LoopbackEndpoint::parse(std::string_view url) {
    const auto components = UrlComponents::parse(url);
    if (!components) return std::nullopt;
    if (components->lowercasedScheme() != std::optional<std::string>("http")) return std::nullopt;
    if (components->user || components->password || components->fragment) return std::nullopt;
    if (!components->host) return std::nullopt;

    std::string host = *components->host;
    // The test for '%' below is made on the host as written, so an escaped spelling is refused
    // even when its normalized form is "localhost".
    if (host == "127.0.0.1" || host == "::1") {
        // kept as written
    } else if (components->normalizedHost() == std::optional<std::string>("localhost") &&
               host.find('%') == std::string::npos) {
        host = "localhost";
    } else {
        return std::nullopt;
    }

    const std::uint16_t port = components->port.value_or(80);
    if (port == 0) return std::nullopt;

    LoopbackEndpoint endpoint;
    endpoint.host = std::move(host);
    endpoint.port = port;
    // An empty path becomes "/" before the query is added, so "?a=1" straight after the host gives
    // "/?a=1".
    endpoint.pathAndQuery = components->path.empty() ? "/" : components->path;
    if (endpoint.pathAndQuery.front() != '/') return std::nullopt;
    if (components->query) endpoint.pathAndQuery += "?" + *components->query;
    return endpoint;
}

std::string LoopbackEndpoint::url() const {
    // Only an IPv6 host holds a colon; brackets keep it apart from the port: "[::1]:8080".
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + shownHost + ":" + std::to_string(port) + pathAndQuery;
}

} // namespace velmora
