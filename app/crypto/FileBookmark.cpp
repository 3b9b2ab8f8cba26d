/*
 * Reduces each stored entry to a local path and asks the file system about it, returning the entry
 * itself, not the path.
 */
#include "app/crypto/FileBookmark.hpp"

#include "platform/foundation/UrlComponents.hpp"

#include <sys/stat.h>

namespace velmora {

std::optional<std::string> FileBookmark::localPath(const std::string& url) {
    if (url.starts_with("/")) return url;
    const auto components = UrlComponents::parse(url);
    if (!components || components->lowercasedScheme() != "file") return std::nullopt;
    const auto host = components->normalizedHost();
    if (host && !host->empty() && *host != "localhost") return std::nullopt;
    auto path = UrlComponents::percentDecode(components->path);
    // A "%00" in the URL decodes to a NUL byte, where c_str() would end, so stat would look at a
    // shorter path than the one stored.
    if (!path || !path->starts_with("/") || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::vector<std::string> FileBookmark::resolveAll(const std::vector<std::string>& urls,
                                                  const std::optional<std::vector<Bytes>>& /*bookmarks*/) {
    std::vector<std::string> existing;
    for (const auto& url : urls) {
        const auto path = localPath(url);
        struct stat st {};
        if (path && ::stat(path->c_str(), &st) == 0) existing.push_back(url);
    }
    return existing;
}

} // namespace velmora
