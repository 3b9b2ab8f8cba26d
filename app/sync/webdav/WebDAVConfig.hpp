#pragma once

#include <optional>
#include <string>

namespace velmora {

// Where a user's WebDAV server is and how to sign in to it. Kept in memory by
// the settings screen only: nothing writes it to storage.
struct WebDAVConfig {
    // The address the user entered, absolute; the settings screen takes only https.
    std::string baseURL{};
    // The user name of Basic authorisation; not sent with a bearer token.
    std::string username{};
    // true: the secret is a bearer token; false: a password used with `username`.
    bool usesBearerToken{};
    // The label of a client identity to present when the server asks for one.
    std::optional<std::string> clientIdentityLabel{};

    bool operator==(const WebDAVConfig&) const = default;

    // The collection holding the blob files: `baseURL` when it ends with "/",
    // else `baseURL` with "/" appended. Always ends with "/".
    std::string collectionURL() const;
    // The blob file of an item directly inside the collection: the id followed
    // by ".vlblob" as one path segment. Characters a segment may not hold as
    // they are ("/", "?", "#", "%", spaces, non-ASCII) are percent-encoded, so
    // no id can name a file outside the collection.
    std::string blobURL(const std::string& itemID) const;
    // The percent-encoded single path segment for `text`.
    static std::string encodedPathSegment(const std::string& text);
};

// The password or bearer token that goes with a WebDAVConfig.
struct WebDAVCredentials {
    std::string secret{};

    bool operator==(const WebDAVCredentials&) const = default;
};

} // namespace velmora
