#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace velmora {

// Re-encodes a clip's image as PNG, JPEG or TIFF for saving to a file.
namespace ImageExportService {

enum class Format { png, jpeg, tiff };

// "png", "jpeg", "tiff".
std::string_view rawValue(Format format);
// The extension without its dot, in any case: "png"; "jpg" or "jpeg"; "tif" or "tiff".
std::optional<Format> formatForFileExtension(std::string_view extension);

inline constexpr int jpegQuality = 90;

class ExportError : public std::runtime_error {
public:
    enum class Kind { encodingFailed, undecodable };
    ExportError(Kind kind, std::optional<Format> format);
    Kind kind() const { return kind_; }
    // The requested format, for encodingFailed.
    std::optional<Format> format() const { return format_; }
    bool operator==(const ExportError& other) const { return kind_ == other.kind_ && format_ == other.format_; }

private:
    Kind kind_;
    std::optional<Format> format_;
};

// The desktop's image readers and writers.
class Codec {
public:
    enum class Outcome { encoded, undecodable, encodingFailed };
    struct Result {
        Outcome outcome = Outcome::undecodable;
        Bytes data = {};
    };
    virtual ~Codec() = default;
    // Decodes any image format the desktop reads and writes it in `format`
    // (JPEG at `jpegQuality` out of 100).
    virtual Result transcode(const Bytes& image, Format format, int jpegQuality) const = 0;
    // Whether the bytes decode as an image.
    virtual bool canRead(const Bytes& image) const = 0;
};

// Throws ExportError: undecodable when the data is no readable image,
// encodingFailed(format) when it was read but could not be written.
Bytes encode(const Bytes& image, Format format, const Codec& codec);

} // namespace ImageExportService

} // namespace velmora
