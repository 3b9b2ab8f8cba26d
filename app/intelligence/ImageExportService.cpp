/*
 * Maps image formats to and from their names and re-encodes image bytes through a codec that the
 * caller supplies. The codec reports an outcome instead of throwing, and encode turns each failure
 * into an ExportError, so a returned buffer is never empty.
 */
#include "app/intelligence/ImageExportService.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace velmora::ImageExportService {

std::string_view rawValue(Format format) {
    switch (format) {
    case Format::png: return "png";
    case Format::jpeg: return "jpeg";
    case Format::tiff: return "tiff";
    }
    return "png";
}

std::optional<Format> formatForFileExtension(std::string_view extension) {
    std::string lower(extension);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "png") return Format::png;
    if (lower == "jpg" || lower == "jpeg") return Format::jpeg;
    if (lower == "tif" || lower == "tiff") return Format::tiff;
    return std::nullopt;
}

ExportError::ExportError(Kind kind, std::optional<Format> format)
    : std::runtime_error(kind == Kind::undecodable ? "The data is not a readable image"
                                                   : "The image could not be written as " +
                                                         std::string(rawValue(format.value_or(Format::png)))),
      kind_(kind), format_(format) {}

Bytes encode(const Bytes& image, Format format, const Codec& codec) {
    Codec::Result result = codec.transcode(image, format, jpegQuality);
    switch (result.outcome) {
    case Codec::Outcome::undecodable: throw ExportError(ExportError::Kind::undecodable, std::nullopt);
    case Codec::Outcome::encodingFailed: throw ExportError(ExportError::Kind::encodingFailed, format);
    case Codec::Outcome::encoded: break;
    }
    // An "encoded" outcome with no bytes counts as a failed write.
    if (result.data.empty()) throw ExportError(ExportError::Kind::encodingFailed, format);
    // The move is needed: a member of a local is not moved implicitly, so the bytes would be
    // copied.
    return std::move(result.data);
}

} // namespace velmora::ImageExportService
