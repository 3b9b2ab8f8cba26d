/*
 * Builds the addresses of the collection and of an item's blob, escaping the item's name byte by
 * byte.
 */
#include "app/sync/webdav/WebDAVConfig.hpp"

#include <cstdio>

namespace velmora {

std::string WebDAVConfig::collectionURL() const {
    // back() on an empty string is undefined, hence the first test; an empty base gives "/".
    if (!baseURL.empty() && baseURL.back() == '/') return baseURL;
    return baseURL + "/";
}

std::string WebDAVConfig::blobURL(const std::string& itemID) const {
    return collectionURL() + encodedPathSegment(itemID + ".vlblob");
}

std::string WebDAVConfig::encodedPathSegment(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, which would print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' ||
                           c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
                           c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
        if (plain) {
            out.push_back(c);
        } else {
            // Room for "%", two digits and the terminator: a space becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

} // namespace velmora
