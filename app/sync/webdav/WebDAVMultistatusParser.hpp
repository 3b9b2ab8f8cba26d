#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Reads the addresses out of a WebDAV multistatus reply.
class WebDAVMultistatusParser {
public:
    WebDAVMultistatusParser() = delete;

    // Every href element's text, in document order, trimmed of white space and
    // line breaks and resolved against `baseURL`; an href that does not parse
    // as a URL reference is skipped. An element counts as an href when its
    // name as written (prefix included, no namespace processing), in lower
    // case, ends with "href". Text in CDATA sections is not collected.
    //
    // Never fails: a body that is not well-formed XML gives the addresses
    // found before the fault. A document type declaration stops the reading
    // there (no DTD, no entity is ever expanded).
    static std::vector<std::string> hrefs(std::string_view body, const std::string& baseURL);

    // RFC 3986 reference resolution: `reference` against the absolute
    // `baseURL`, dot segments removed. Nothing when either does not parse or
    // the base is not absolute.
    static std::optional<std::string> resolve(const std::string& baseURL, std::string_view reference);
};

} // namespace velmora
