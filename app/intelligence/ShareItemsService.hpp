#pragma once

#include "app/intelligence/ImageExportService.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"

#include <optional>
#include <string>
#include <variant>

namespace velmora {

// The one item a clip hands to a share picker: its image, its link or its text.
namespace ShareItemsService {

struct ImageItem {
    Bytes data;
    bool operator==(const ImageItem&) const = default;
};
struct LinkItem {
    std::string url;
    bool operator==(const LinkItem&) const = default;
};
struct TextItem {
    std::string text;
    bool operator==(const TextItem&) const = default;
};
using Item = std::variant<ImageItem, LinkItem, TextItem>;

// The image when the clip is an image whose data reads as one; else the
// trimmed link when the clip is a link with a scheme that is not "file";
// else the text unchanged. Never fails.
Item item(const std::string& content, const ClipboardContentTypeSet& contentTypes,
          const std::optional<Bytes>& imageData, const ImageExportService::Codec& codec);

} // namespace ShareItemsService

} // namespace velmora
