/*
 * Derives a name for a file clip from the first entry of its payload; an entry that is not a file
 * URL is taken as a plain path, undecoded.
 */
#include "app/popup/list/RowThumbnailLoading.hpp"

#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

std::optional<std::string> rowThumbnailResolvedFileName(const ClipboardData& data) {
    if (!data.fileURLs || data.fileURLs->empty()) return std::nullopt;
    const std::string& first = data.fileURLs->front();
    std::string path = first;
    if (const auto url = UrlComponents::parse(first); url && url->lowercasedScheme() == "file") {
        path = UrlComponents::percentDecode(url->path).value_or(url->path);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    std::string name = (slash == std::string::npos || path == "/") ? path : path.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace velmora
