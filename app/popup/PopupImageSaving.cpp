/*
 * Picks the export format for a chosen path by passing the extension without its dot, and falls
 * back to PNG for unrecognized ones.
 */
#include "app/popup/PopupImageSaving.hpp"

#include <filesystem>

namespace velmora {

PopupImageSaving::Format PopupImageSaving::formatForPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return ImageExportService::formatForFileExtension(extension).value_or(Format::png);
}

} // namespace velmora
