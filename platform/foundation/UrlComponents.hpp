#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A URL reference split into its parts (RFC 3986). Parsing is strict: a string
// with a space, a character outside the URL repertoire (non-ASCII included), a
// broken percent escape, a bad IP literal or port, or a colon in the first
// segment of a relative path is refused. Relative references ("/path", "a/b",
// "?q", "//host") are accepted.
//
// The fields hold each part as written, still percent-encoded; an absent part
// (no "?") differs from an empty one ("?" with nothing after it). An IPv6 host
// is kept without its brackets.
class UrlComponents {
public:
    enum class Component { user, password, host, path, query, queryItem, fragment };

    struct QueryItem {
        std::string name;
        std::optional<std::string> value;
        bool operator==(const QueryItem&) const = default;
    };

    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<UrlComponents> parse(std::string_view text);

    // The URL written out from the fields. Throws std::invalid_argument when the
    // fields do not make a URL that parses back (such as a relative path after a
    // host, or a field holding characters that should have been encoded).
    std::string absoluteString() const;

    // For comparisons: the scheme in lower case; the host percent-decoded and in lower case.
    std::optional<std::string> lowercasedScheme() const;
    std::optional<std::string> normalizedHost() const;

    // The query split at "&" and at the first "=" of each item, percent-decoded
    // ("+" stays a plus sign). Empty when there is no query or it is empty.
    std::vector<QueryItem> queryItems() const;
    // Replaces the query with the items, encoded; no items remove the query.
    void setQueryItems(const std::vector<QueryItem>& items);

    // Encodes every byte the component does not allow as-is (all non-ASCII
    // bytes included), with upper-case hex digits. IPv6 host literals are set unencoded.
    static std::string percentEncode(std::string_view text, Component component);
    // Decodes percent escapes; nullopt for a broken escape or a result that is not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text);

    bool operator==(const UrlComponents&) const = default;
};

} // namespace velmora
