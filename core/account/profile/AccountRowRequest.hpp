#pragma once

#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How every request of the account's row API is formed (the profile row, the
// device registry, the remote procedures): the base URL with the path appended,
// the query items in the order given, a time-out of 60 seconds, and the headers
// "Authorization" (the bearer token), "Content-Type" and "Accept" (JSON, also on
// a GET), then "Prefer" when the call has one.
class AccountRowRequest {
public:
    static constexpr std::chrono::seconds timeout{60};

    // `baseURL` with `path` ("rest/v1/profiles") appended to its path, one "/"
    // between them; with `query`, the items replace the URL's query, encoded as
    // the URL components encode query items. A base URL that does not parse, or
    // a URL that cannot be written back, throws AccountProfileError
    // malformed("bad url").
    static std::string url(std::string_view baseURL, std::string_view path,
                           const std::vector<UrlComponents::QueryItem>& query = {});

    static HTTPRequest make(std::string method, std::string url, std::string_view accessToken,
                            std::optional<std::string> prefer = std::nullopt, std::string body = {});
};

} // namespace velmora
