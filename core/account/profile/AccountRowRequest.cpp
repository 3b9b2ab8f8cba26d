/*
 * Builds requests for the account's row API in two steps: url() joins base, path and query into
 * text, and make() wraps that text with method, headers, time-out and body. Both are stateless,
 * and make() takes the URL as given, so errors in it surface only in url().
 */
#include "core/account/profile/AccountRowRequest.hpp"

#include "core/account/profile/AccountProfileError.hpp"

#include <stdexcept>

namespace velmora {

std::string AccountRowRequest::url(std::string_view baseURL, std::string_view path,
                                   const std::vector<UrlComponents::QueryItem>& query) {
    std::optional<UrlComponents> components = UrlComponents::parse(baseURL);
    // A relative reference can parse too, so scheme and a non-empty host are demanded separately.
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        throw AccountProfileError::malformed("bad url");
    }
    std::string& urlPath = components->path;
    if (urlPath.empty() || urlPath.back() != '/') urlPath.push_back('/');
    urlPath.append(path);
    // Without items the base URL keeps whatever query it already had.
    if (!query.empty()) components->setQueryItems(query);
    try {
        return components->absoluteString();
    } catch (const std::invalid_argument&) {
        throw AccountProfileError::malformed("bad url");
    }
}

HTTPRequest AccountRowRequest::make(std::string method, std::string url, std::string_view accessToken,
                                    std::optional<std::string> prefer, std::string body) {
    HTTPRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = timeout;
    request.headers = {
        {"Authorization", "Bearer " + std::string(accessToken)},
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
    };
    if (prefer) request.headers.push_back({"Prefer", std::move(*prefer)});
    request.body = std::move(body);
    return request;
}

} // namespace velmora
