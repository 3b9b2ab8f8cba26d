#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The image formats a clip can hold, stored by raw value as imageFormatRaw.
enum class ClipboardImageFormat { tiff, png, pdf, jpeg, heic, heif, webp, gif, unknown };

std::string_view rawValue(ClipboardImageFormat format);
// Exactly the nine raw values.
std::optional<ClipboardImageFormat> clipboardImageFormat(std::string_view raw);
// A stored value: missing or unrecognised reads as unknown.
ClipboardImageFormat storedClipboardImageFormat(const std::optional<std::string>& raw);
// The pasteboard (MIME) type of the format; unknown writes as TIFF.
std::string_view pasteboardType(ClipboardImageFormat format);

struct ImageTypeWithFormat {
    std::string_view type;
    ClipboardImageFormat format;
};

// Image pasteboard types in order of preference: the lossless ones first. A program that offers a
// picture under many types encodes each one when it is asked for, so the lossy ones are only the
// same picture with some of its pixels changed.
inline constexpr std::array<ImageTypeWithFormat, 8> imageTypesWithFormat{{
    {"image/png", ClipboardImageFormat::png},
    {"image/tiff", ClipboardImageFormat::tiff},
    {"image/jpeg", ClipboardImageFormat::jpeg},
    {"image/heic", ClipboardImageFormat::heic},
    {"image/heif", ClipboardImageFormat::heif},
    {"image/webp", ClipboardImageFormat::webp},
    {"image/gif", ClipboardImageFormat::gif},
    {"application/pdf", ClipboardImageFormat::pdf},
}};

// Whether the format keeps every pixel as it was: PNG and TIFF.
constexpr bool isLosslessImageFormat(ClipboardImageFormat format) {
    return format == ClipboardImageFormat::png || format == ClipboardImageFormat::tiff;
}

// The image file extensions taken from a copied image file, in this order.
inline constexpr std::array<std::string_view, 11> acceptedImageFileExtensions{
    "png", "jpg", "jpeg", "gif", "tiff", "tif", "bmp", "heic", "heif", "webp", "pdf",
};

// The format of an accepted extension (lower case): "jpg" is jpeg, "tif" tiff, "bmp" unknown.
std::optional<ClipboardImageFormat> formatForImageFileExtension(std::string_view extension);

} // namespace velmora
