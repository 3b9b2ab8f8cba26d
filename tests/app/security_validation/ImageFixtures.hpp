#pragma once

#include "app/model/preview/ImageCodec.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::testing {

// Small image files built by hand: just the structures a header reader walks.
struct ImageBytes {
    Bytes bytes;

    ImageBytes& raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    ImageBytes& u8(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    ImageBytes& be16(std::uint16_t value) { return u8(value >> 8).u8(value & 0xFF); }
    ImageBytes& be32(std::uint32_t value) { return be16(value >> 16).be16(value & 0xFFFF); }
    ImageBytes& le16(std::uint16_t value) { return u8(value & 0xFF).u8(value >> 8); }
    ImageBytes& le32(std::uint32_t value) { return le16(value & 0xFFFF).le16(value >> 16); }
    ImageBytes& append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline std::string fixtureChars(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A PNG chunk; the checksum is not computed (header readers here do not check it).
inline ImageBytes& pngChunk(ImageBytes& out, std::string_view type, std::string_view body) {
    out.be32(static_cast<std::uint32_t>(body.size())).raw(type).raw(body).be32(0);
    return out;
}

inline Bytes pngImage(std::uint8_t colorType,
                      std::initializer_list<std::pair<std::string_view, std::string>> chunks = {}) {
    ImageBytes png;
    png.raw("\x89PNG\r\n\x1A\n");
    ImageBytes ihdr;
    ihdr.be32(16).be32(16).u8(8).u8(colorType).u8(0).u8(0).u8(0);
    pngChunk(png, "IHDR", fixtureChars(ihdr.bytes));
    for (const auto& [type, body] : chunks) pngChunk(png, type, body);
    pngChunk(png, "IEND", "");
    return png.bytes;
}

// A little-endian TIFF block with IFD0 holding the given ASCII and byte entries and,
// when `exifText` is given, an Exif IFD with one user comment.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 2;
    std::string value;
};

inline Bytes tiffBlock(std::initializer_list<TiffEntry> entries,
                       std::optional<std::string> exifComment = std::nullopt) {
    // Layout: header (8) | IFD0 | Exif IFD | values
    const std::size_t count0 = entries.size() + (exifComment ? 1 : 0);
    const std::size_t ifd0Size = 2 + count0 * 12 + 4;
    const std::size_t exifAt = 8 + ifd0Size;
    const std::size_t exifSize = exifComment ? 2 + 12 + 4 : 0;
    std::size_t valueAt = exifAt + exifSize;
    ImageBytes out;
    ImageBytes values;
    out.raw("II").le16(42).le32(8).le16(static_cast<std::uint16_t>(count0));
    const auto place = [&](const std::string& value) {
        if (value.size() <= 4) {
            ImageBytes inlineValue;
            inlineValue.raw(value);
            while (inlineValue.bytes.size() < 4) inlineValue.u8(0);
            return inlineValue.bytes;
        }
        const auto at = static_cast<std::uint32_t>(valueAt + values.bytes.size());
        values.raw(value);
        ImageBytes pointer;
        pointer.le32(at);
        return pointer.bytes;
    };
    for (const auto& entry : entries) {
        const auto count = entry.type == 3 ? entry.value.size() / 2 : entry.value.size(); // SHORTs or bytes
        out.le16(entry.tag).le16(entry.type).le32(static_cast<std::uint32_t>(count));
        out.append(place(entry.value));
    }
    if (exifComment) out.le16(0x8769).le16(4).le32(1).le32(static_cast<std::uint32_t>(exifAt));
    out.le32(0);
    if (exifComment) {
        const std::string comment = std::string("ASCII\0\0\0", 8) + *exifComment;
        out.le16(1).le16(0x9286).le16(7).le32(static_cast<std::uint32_t>(comment.size()));
        out.append(place(comment));
        out.le32(0);
    }
    out.append(values.bytes);
    return out.bytes;
}

inline Bytes jpegWithExif(const Bytes& tiff) {
    ImageBytes jpeg;
    jpeg.u8(0xFF).u8(0xD8);
    jpeg.u8(0xFF).u8(0xE1).be16(static_cast<std::uint16_t>(2 + 6 + tiff.size())).raw(std::string_view("Exif\0\0", 6));
    jpeg.append(tiff);
    // A start-of-frame segment and the end of the image.
    jpeg.u8(0xFF).u8(0xC0).be16(11).u8(8).be16(16).be16(16).u8(1).u8(1).u8(0x11).u8(0);
    jpeg.u8(0xFF).u8(0xD9);
    return jpeg.bytes;
}

inline std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    out += std::string(2, '\0');
    return out;
}

// The image codec's header reading stands in: answers the size it was given, or
// nothing as a codec does for bytes it cannot read.
class FixedSizeCodec final : public ImageCodec {
public:
    std::optional<PixelSize> size = PixelSize{16, 16};

    std::optional<PixelSize> pixelSize(const Bytes&) const override { return size; }
    std::optional<PNGRecoding> recodeAsPNG(const Bytes&) const override { return std::nullopt; }
};

} // namespace velmora::testing
