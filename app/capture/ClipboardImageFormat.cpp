/*
 * Converts image formats to and from stored names, pasteboard types and file extensions. Names are
 * found by enum position, the others by searching the header's arrays, so a new format must be
 * added to each in step.
 */
#include "app/capture/ClipboardImageFormat.hpp"

#include "app/capture/RawValueTable.hpp"

namespace velmora {

namespace {

// Must keep the enumerators' order, because rawValue indexes by enum number: webp is 6, the
// seventh entry.
constexpr std::array<std::string_view, 9> rawValues{"tiff", "png", "pdf", "jpeg", "heic", "heif", "webp", "gif", "unknown"};

} // namespace

std::string_view rawValue(ClipboardImageFormat format) { return rawValues[static_cast<std::size_t>(format)]; }

std::optional<ClipboardImageFormat> clipboardImageFormat(std::string_view raw) {
    return enumFromRawValues<ClipboardImageFormat>(rawValues, raw);
}

ClipboardImageFormat storedClipboardImageFormat(const std::optional<std::string>& raw) {
    if (!raw) return ClipboardImageFormat::unknown;
    return clipboardImageFormat(*raw).value_or(ClipboardImageFormat::unknown);
}

std::string_view pasteboardType(ClipboardImageFormat format) {
    for (const auto& entry : imageTypesWithFormat) {
        if (entry.format == format) return entry.type;
    }
    return "image/tiff";
}

std::optional<ClipboardImageFormat> formatForImageFileExtension(std::string_view extension) {
    // These three spellings are not raw values, so the lookup below would find no format for them.
    if (extension == "jpg") return ClipboardImageFormat::jpeg;
    if (extension == "tif") return ClipboardImageFormat::tiff;
    if (extension == "bmp") return ClipboardImageFormat::unknown;
    for (auto accepted : acceptedImageFileExtensions) {
        if (accepted == extension) return clipboardImageFormat(extension);
    }
    return std::nullopt;
}

} // namespace velmora
