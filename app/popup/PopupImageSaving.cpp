#include "app/popup/PopupImageSaving.hpp"

#include "platform/foundation/Text.hpp"

#include <filesystem>

namespace velmora {

std::optional<PopupImageSaving::Format> PopupImageSaving::formatForFileExtension(std::string_view extension) {
    const std::string lowered = Text::lowercased(extension);
    if (lowered == "png") return Format::png;
    if (lowered == "jpg" || lowered == "jpeg") return Format::jpeg;
    if (lowered == "tif" || lowered == "tiff") return Format::tiff;
    return std::nullopt;
}

PopupImageSaving::Format PopupImageSaving::formatForPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return formatForFileExtension(extension).value_or(Format::png);
}

} // namespace velmora
