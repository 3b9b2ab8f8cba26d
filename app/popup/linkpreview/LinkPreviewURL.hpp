#pragma once

#include "platform/foundation/UrlComponents.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An absolute link as the link preview reads it. Link text may carry non-ASCII
// characters (an IDN host, a path in another script): they are percent-encoded
// before parsing, and a host name that is not ASCII, or is written in punycode,
// is checked and brought to its ASCII (punycode) form through UTS #46, so what
// is judged is the very name that would be sent. A host that fails that check
// makes the link unparseable. An ASCII host keeps its letter case.
class LinkPreviewURL {
public:
    // Nothing for text that is not an absolute URL with a scheme.
    static std::optional<LinkPreviewURL> parse(std::string_view text);

    // `reference` (absolute or relative) resolved against this URL.
    std::optional<LinkPreviewURL> resolving(std::string_view reference) const;

    const UrlComponents& components() const { return components_; }
    // The host as parsed (ASCII; an IPv6 literal without brackets), if any.
    const std::optional<std::string>& host() const { return components_.host; }
    // The path percent-decoded (undecodable text stays as written).
    std::string decodedPath() const;
    // The path split at "/" without empty pieces, each percent-decoded.
    std::vector<std::string> pathComponents() const;
    std::string absoluteString() const;

    bool operator==(const LinkPreviewURL&) const = default;

private:
    explicit LinkPreviewURL(UrlComponents components) : components_(std::move(components)) {}
    static std::optional<UrlComponents> parseReference(std::string_view text);

    UrlComponents components_;
};

} // namespace velmora
