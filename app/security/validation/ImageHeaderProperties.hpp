#pragma once

#include "app/security/validation/ImageFormat.hpp"
#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What an image says about itself outside its pixels: whether it declares an
// alpha channel, and the texts of its metadata. Read from the file's own
// structures only (PNG chunks, JPEG markers and their Exif block, TIFF
// directories, GIF extensions, BMP and WebP headers); nothing is decoded.
struct ImageHeaderProperties {
    // One metadata text and the name it is known by ("ImageDescription",
    // "UserComment", "XPComment", "XPTitle", or the Exif tag / PNG keyword).
    struct Entry {
        std::string name;
        std::string text;
    };

    bool hasAlpha = false;
    // The image's own descriptive texts: TIFF/Exif IFD0's description and the
    // Windows comment and title, a PNG "Description", "Comment" or "Title", a
    // JPEG or GIF comment.
    std::vector<Entry> topLevel = {};
    // Every text value of the Exif sub-directory, and every other PNG text chunk.
    std::vector<Entry> exif = {};

    // Nothing when a structure the format requires is cut short or points
    // outside the data (a TIFF directory past the end, an Exif block whose
    // offsets lead nowhere): such an image cannot be vouched for.
    static std::optional<ImageHeaderProperties> read(const Bytes& data, ImageFormat format);
};

} // namespace velmora
