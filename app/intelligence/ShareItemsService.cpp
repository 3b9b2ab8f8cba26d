/*
 * Picks what a clip shares by trying image, then link, then text. Each step that does not hold
 * falls through to the next, so text is the answer that needs no condition.
 */
#include "app/intelligence/ShareItemsService.hpp"

#include "platform/foundation/DataDetector.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora::ShareItemsService {

namespace {

// A link the share picker can take: it parses, has a scheme and is not a file.
std::optional<std::string> shareableLink(const std::string& content) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(content);
    if (trimmed.empty() || Text::containsCodePoint(trimmed, Text::isWhiteSpaceProperty)) return std::nullopt;
    const std::string scheme = urlScheme(trimmed);
    if (scheme.empty() || scheme == "file") return std::nullopt;
    if (!UrlComponents::parse(trimmed)) return std::nullopt;
    return trimmed;
}

} // namespace

Item item(const std::string& content, const ClipboardContentTypeSet& contentTypes,
          const std::optional<Bytes>& imageData, const ImageExportService::Codec& codec) {
    // The order matters: imageData is dereferenced only after it is known to be present.
    if (contentTypes.contains(ClipboardContentType::image) && imageData && codec.canRead(*imageData)) {
        return ImageItem{*imageData};
    }
    if (contentTypes.contains(ClipboardContentType::url) || contentTypes.contains(ClipboardContentType::webLink)) {
        if (std::optional<std::string> link = shareableLink(content)) return LinkItem{std::move(*link)};
    }
    return TextItem{content};
}

} // namespace velmora::ShareItemsService
