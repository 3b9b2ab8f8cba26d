/*
 * Walks the header structures of an image held in memory and collects an alpha flag and metadata
 * texts, without decoding pixels. `ImageHeaderProperties::read` picks one walker by format; the
 * PNG, JPEG and WebP walkers hand an embedded Exif block to the same TIFF reader that serves whole
 * TIFF files. Offsets and lengths taken from the data go through bounds-checked helpers that throw
 * `HeaderMalformed`, which `read` turns into an empty result. The walkers append to one shared
 * output as they go, so a late failure discards what was already gathered.
 */
#include "app/security/validation/ImageHeaderProperties.hpp"

#include "app/security/validation/ImageFormat.hpp"
#include "platform/foundation/RawDeflate.hpp"
#include "platform/foundation/Text.hpp"

#include <cstdint>
#include <set>
#include <span>
#include <string_view>

namespace velmora {

namespace {

using HeaderBytes = std::span<const std::uint8_t>;

// Caps on what a header may make us do, whatever it claims.
constexpr std::size_t headerMaxDirectoryEntries = 1024;
// 1 MiB for one compressed text; the total below is 8 MiB, so eight texts of full size use up a
// PNG's allowance.
constexpr std::uint64_t headerMaxInflatedChunk = 1u << 20;
constexpr std::uint64_t headerMaxInflatedTotal = 8u << 20;

// Thrown from any depth of the walk and caught in `ImageHeaderProperties::read`, so the helpers
// need no error returns and callers outside never see it.
struct HeaderMalformed {};

// Most significant byte first: 01 02 gives 0x0102, or 258. Like its three siblings it throws
// rather than read past the end.
std::uint16_t headerBe16(HeaderBytes d, std::size_t at) {
    if (at + 2 > d.size()) throw HeaderMalformed{};
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::uint32_t headerBe32(HeaderBytes d, std::size_t at) {
    if (at + 4 > d.size()) throw HeaderMalformed{};
    // The bytes are widened before the shift because a plain byte promotes to signed int, where a
    // value of 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
           static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

std::uint16_t headerLe16(HeaderBytes d, std::size_t at) {
    if (at + 2 > d.size()) throw HeaderMalformed{};
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

std::uint32_t headerLe32(HeaderBytes d, std::size_t at) {
    if (at + 4 > d.size()) throw HeaderMalformed{};
    return d[at] | static_cast<std::uint32_t>(d[at + 1]) << 8 | static_cast<std::uint32_t>(d[at + 2]) << 16 |
           static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// The other readers lean on this check for lengths claimed by the data. Comparing `length` with
// what remains after `at` avoids adding two untrusted numbers: with 10 bytes, `at` 8 and `length`
// 4, 4 exceeds the 2 left and it throws. A zero length at the very end is allowed and gives an
// empty span.
HeaderBytes headerSlice(HeaderBytes d, std::size_t at, std::size_t length) {
    if (at > d.size() || length > d.size() - at) throw HeaderMalformed{};
    return d.subspan(at, length);
}

// A view over the same bytes, not a copy, so it lives no longer than they do. Positions found in
// it are also valid in the span it came from.
std::string_view headerAsChars(HeaderBytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Text stored as bytes of unknown care: NULs at the end dropped, invalid UTF-8 repaired.
std::string headerTextOfBytes(HeaderBytes bytes) {
    auto text = headerAsChars(bytes);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return Text::repairedUtf8(text);
}

// Latin-1 byte values equal their Unicode code points, so no table is needed: 0xE9 becomes U+00E9,
// which takes two bytes in UTF-8.
std::string headerTextOfLatin1(HeaderBytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (auto byte : bytes) Text::appendCodePoint(out, byte);
    return out;
}

// Ends at the first zero unit, and an odd last byte is ignored. Little-endian 41 00 42 00 00 00 43
// 00 gives "AB"; the 43 after the terminator is dropped.
std::string headerTextOfUtf16(HeaderBytes bytes, bool littleEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = littleEndian ? static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8)
                                       : static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Text::repairedUtf8(Text::fromUtf16(units));
}

// A zlib stream (2-byte header, raw DEFLATE, 4-byte checksum), as PNG stores compressed text.
std::string headerInflateZlibText(HeaderBytes stream, std::uint64_t& budget) {
    // Six bytes are the header and checksum alone; anything shorter would make the subtraction
    // below wrap around.
    if (stream.size() < 6) throw HeaderMalformed{};
    // `budget` belongs to the caller and shrinks with each text, so many small chunks are held to
    // the total just as one big chunk is held to its own cap. The checksum is cut off, not
    // verified.
    const auto limit = std::min(headerMaxInflatedChunk, budget);
    auto inflated = RawDeflate::decompress(stream.subspan(2, stream.size() - 6), limit);
    if (!inflated) throw HeaderMalformed{};
    budget -= inflated->size();
    return Text::repairedUtf8(headerAsChars(*inflated));
}

// --- TIFF directories (TIFF files, and the Exif blocks of JPEG, PNG and WebP) --------------------

class HeaderTiffReader {
public:
    // The byte order has to be settled first, because `u16` depends on `little_` when it reads the
    // 42 that marks a TIFF header.
    explicit HeaderTiffReader(HeaderBytes data) : data_(data) {
        if (data.size() < 8) throw HeaderMalformed{};
        if (data[0] == 'I' && data[1] == 'I') {
            little_ = true;
        } else if (data[0] == 'M' && data[1] == 'M') {
            little_ = false;
        } else {
            throw HeaderMalformed{};
        }
        if (u16(2) != 42) throw HeaderMalformed{};
    }

    // Reads the first directory and the Exif directories it points to. `isImageFile` is true for a
    // real TIFF file; in a block embedded in another format the extra-sample tag says nothing
    // about the host picture's alpha, so it is passed over.
    void read(ImageHeaderProperties& out, bool isImageFile) {
        const auto first = u32(4);
        for (const auto& entry : directory(first)) {
            switch (entry.tag) {
            case 0x010E:
                out.topLevel.push_back({"ImageDescription", headerTextOfBytes(value(entry))});
                break;
            case 0x9C9C:
                // The Windows XP tags hold little-endian UTF-16 whatever the byte order of the
                // block, hence the fixed `true`.
                out.topLevel.push_back({"XPComment", headerTextOfUtf16(value(entry), true)});
                break;
            case 0x9C9B:
                out.topLevel.push_back({"XPTitle", headerTextOfUtf16(value(entry), true)});
                break;
            // TIFF's ExtraSamples: 1 is associated alpha and 2 is unassociated alpha, while 0 is
            // unspecified data and does not count.
            case 0x0152:
                if (isImageFile) {
                    for (std::uint32_t i = 0; i < entry.count; ++i) {
                        // Type 3 holds two-byte values, so sample `i` starts at byte `i * 2`; for
                        // other types the byte at `i` is taken. `directory` has already checked
                        // that `count` values fit in the data.
                        const auto sample = entry.type == 3 ? u16At(value(entry), i * 2) : value(entry)[i];
                        if (sample == 1 || sample == 2) out.hasAlpha = true;
                    }
                }
                break;
            case 0x8769:
                // The entry's value is itself the offset of another directory, counted from the
                // start of the block.
                readExif(out, entry.inlineValue);
                break;
            default:
                break;
            }
        }
    }

private:
    // One 12-byte directory entry. `inlineValue` is its last four bytes read as a number, and
    // `valueAt` is where the value's bytes begin: in those four bytes when they fit, elsewhere in
    // the block when they don't.
    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t inlineValue = 0;
        std::size_t valueAt = 0;
    };

    std::uint16_t u16(std::size_t at) const { return little_ ? headerLe16(data_, at) : headerBe16(data_, at); }
    std::uint32_t u32(std::size_t at) const { return little_ ? headerLe32(data_, at) : headerBe32(data_, at); }
    std::uint16_t u16At(HeaderBytes bytes, std::size_t at) const {
        return little_ ? headerLe16(bytes, at) : headerBe16(bytes, at);
    }

    // Bytes per value for a TIFF field type; 0 means the type is unknown, and `directory` then
    // skips the entry.
    static std::size_t typeSize(std::uint16_t type) {
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
        }
    }

    // Returns the entries whose values are known to lie inside the data, so `value` can slice them
    // later without new arithmetic checks. Entries are 12 bytes after a 2-byte count: for a
    // directory at 8, entry 1 starts at 8 + 2 + 12 = 22 and its value field at 30.
    std::vector<Entry> directory(std::uint32_t offset) {
        // An offset seen before is refused, so directories that point at each other, or an Exif
        // pointer back to the first directory, cannot loop.
        if (!visited_.insert(offset).second) throw HeaderMalformed{};
        const auto count = u16(offset);
        if (count > headerMaxDirectoryEntries) throw HeaderMalformed{};
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = offset + 2 + i * 12;
            Entry entry{u16(at), u16(at + 2), u32(at + 4), u32(at + 8), at + 8};
            const auto size = typeSize(entry.type);
            if (size == 0) continue; // a type we do not know: its value cannot be located
            // Multiplied in 64 bits: 0x20000000 values of 8 bytes make 2^32, which would wrap to 0
            // in 32 bits and pass the checks. Once `total` is no larger than the data, the cast to
            // `size_t` below loses nothing.
            const auto total = static_cast<std::uint64_t>(size) * entry.count;
            if (total > data_.size()) throw HeaderMalformed{};
            // Up to four bytes sit in the entry itself; a longer value leaves its offset there
            // instead.
            if (total > 4) entry.valueAt = entry.inlineValue;
            headerSlice(data_, entry.valueAt, static_cast<std::size_t>(total)); // must lie inside the data
            // A single two-byte value fills the first half of the field. In big-endian data 00 2A
            // 00 00 reads as 0x002A0000 in 32 bits, so it is read again as 16 bits to get 0x2A.
            // This must follow the use of `inlineValue` as an offset above.
            if (entry.type == 3 && entry.count == 1) entry.inlineValue = u16(at + 8);
            entries.push_back(entry);
        }
        return entries;
    }

    HeaderBytes value(const Entry& entry) const {
        return headerSlice(data_, entry.valueAt, typeSize(entry.type) * entry.count);
    }

    // The user comment is taken whatever its type, since it carries its own character code; of the
    // rest, type 2 (ASCII) is kept and other types are passed over. The name holds the tag in
    // decimal, so 0x9003 appears as "Exif tag 36867".
    void readExif(ImageHeaderProperties& out, std::uint32_t offset) {
        for (const auto& entry : directory(offset)) {
            if (entry.tag == 0x9286) {
                out.exif.push_back({"UserComment", userComment(value(entry))});
            } else if (entry.type == 2) {
                out.exif.push_back({"Exif tag " + std::to_string(entry.tag), headerTextOfBytes(value(entry))});
            }
        }
    }

    // Exif's user comment: an 8-byte character code, then the text.
    std::string userComment(HeaderBytes bytes) const {
        if (bytes.size() < 8) return headerTextOfBytes(bytes);
        const auto code = headerAsChars(bytes.first(8));
        const auto body = bytes.subspan(8);
        // Text marked as Unicode follows the byte order of the block, unlike the XP tags. Text
        // under any other code is treated as plain bytes.
        if (code.starts_with("UNICODE")) return headerTextOfUtf16(body, little_);
        return headerTextOfBytes(body);
    }

    HeaderBytes data_;
    bool little_ = true;
    // Offsets of directories already read, shared by the first directory and the Exif ones.
    std::set<std::uint32_t> visited_;
};

// Offsets count from the start of `block`, so callers must strip any prefix first. A malformed
// block fails the whole image, not just its metadata.
void headerReadTiffBlock(HeaderBytes block, ImageHeaderProperties& out, bool isImageFile) {
    HeaderTiffReader reader(block);
    reader.read(out, isImageFile);
}

// --- the formats ----------------------------------------------------------------------------------

void headerReadPng(HeaderBytes d, ImageHeaderProperties& out) {
    std::uint64_t budget = headerMaxInflatedTotal;
    std::size_t at = 8;
    bool first = true;
    while (at < d.size()) {
        const auto length = headerBe32(d, at);
        const auto type = headerAsChars(headerSlice(d, at + 4, 4));
        const auto body = headerSlice(d, at + 8, length);
        headerSlice(d, at + 8 + length, 4); // the chunk's checksum must be there
        at += 12 + static_cast<std::size_t>(length);
        if (first && type != "IHDR") throw HeaderMalformed{};
        first = false;
        if (type == "IHDR") {
            if (body.size() < 13) throw HeaderMalformed{};
            // Byte 9 of IHDR is the colour type; 4 is greyscale with alpha and 6 is truecolour
            // with alpha.
            if (body[9] == 4 || body[9] == 6) out.hasAlpha = true;
        } else if (type == "tRNS") {
            out.hasAlpha = true;
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const auto text = headerAsChars(body);
            const auto nul = text.find('\0');
            if (nul == std::string_view::npos) throw HeaderMalformed{};
            const auto keyword = headerTextOfLatin1(body.first(nul));
            std::string value;
            if (type == "tEXt") {
                value = headerTextOfLatin1(body.subspan(nul + 1));
            } else if (type == "zTXt") {
                // Skips the NUL and the compression method byte: with the keyword "Title" the NUL
                // is at 5 and the stream starts at 7. If the body ends at the NUL, the start lies
                // past the end and `headerSlice` throws.
                value = headerInflateZlibText(headerSlice(body, nul + 2, body.size() - std::min(body.size(), nul + 2)),
                                              budget);
            } else {
                // keyword, compression flag and method, language tag, translated keyword, text
                const auto compressed = headerSlice(body, nul + 1, 1)[0] != 0;
                // The language tag follows the NUL, the flag and the method, so for "Title" it
                // starts at 8. A search that starts past the end finds nothing, which ends in the
                // throw below.
                const auto language = text.find('\0', nul + 3);
                const auto translated = language == std::string_view::npos ? language : text.find('\0', language + 1);
                if (translated == std::string_view::npos) throw HeaderMalformed{};
                const auto rest = body.subspan(translated + 1);
                value = compressed ? headerInflateZlibText(rest, budget) : headerTextOfBytes(rest);
            }
            // These keywords get the names that TIFF and JPEG texts carry, so callers can look for
            // one name across formats. The match is exact, including case.
            if (keyword == "Description") {
                out.topLevel.push_back({"ImageDescription", std::move(value)});
            } else if (keyword == "Comment") {
                out.topLevel.push_back({"UserComment", std::move(value)});
            } else if (keyword == "Title") {
                out.topLevel.push_back({"XPTitle", std::move(value)});
            } else {
                out.exif.push_back({keyword, std::move(value)});
            }
        } else if (type == "eXIf") {
            headerReadTiffBlock(body, out, false);
        } else if (type == "IEND") {
            break;
        }
    }
    // Reached with `first` still set when no chunk follows the signature.
    if (first) throw HeaderMalformed{};
}

// Starts after the two-byte start-of-image marker and reads segments up to the first scan, whose
// compressed data no longer follows the segment layout.
void headerReadJpeg(HeaderBytes d, ImageHeaderProperties& out) {
    std::size_t at = 2;
    while (at < d.size()) {
        if (d[at] != 0xFF) throw HeaderMalformed{};
        while (at < d.size() && d[at] == 0xFF) ++at;
        if (at >= d.size()) break;
        const auto marker = d[at++];
        if (marker == 0xD9 || marker == 0xDA) break; // end of image, start of scan
        // Restart markers and 0x01 stand alone with no length field; reading one would take the
        // next marker's bytes for a length.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        // The length counts its own two bytes: 16 means 14 bytes of body, and the next marker lies
        // 16 bytes after the length field starts.
        const auto length = headerBe16(d, at);
        if (length < 2) throw HeaderMalformed{};
        const auto body = headerSlice(d, at + 2, length - 2u);
        at += length;
        // The explicit length 6 keeps the two NULs in the comparison; built from the literal
        // alone, the view would stop at "Exif". An 0xE1 segment without this prefix is skipped.
        if (marker == 0xE1 && body.size() >= 6 && headerAsChars(body.first(6)) == std::string_view("Exif\0\0", 6)) {
            headerReadTiffBlock(body.subspan(6), out, false);
        } else if (marker == 0xFE) {
            out.topLevel.push_back({"UserComment", headerTextOfBytes(body)});
        }
    }
}

void headerReadGif(HeaderBytes d, ImageHeaderProperties& out) {
    const auto packed = headerSlice(d, 10, 1)[0];
    std::size_t at = 13;
    // The colour table holds 2^(n+1) colours of three bytes, n being the low three bits. A packed
    // byte of 0xF7 gives n = 7 and 768 bytes, so the walk starts at 781.
    if (packed & 0x80) at += 3u * (1u << ((packed & 0x07) + 1));
    while (true) {
        const auto introducer = headerSlice(d, at++, 1)[0];
        if (introducer != 0x21) break; // an image descriptor, the trailer or anything else ends the walk
        const auto label = headerSlice(d, at++, 1)[0];
        std::string comment;
        bool firstBlock = true;
        // An extension's data comes in blocks of up to 255 bytes, each led by its size, with a
        // zero size as the end.
        while (true) {
            const auto size = headerSlice(d, at++, 1)[0];
            if (size == 0) break;
            const auto block = headerSlice(d, at, size);
            at += size;
            // In a graphic control extension, bit 0 of the first byte says that a transparent
            // colour is in use. The block has at least one byte here, as a zero size has already
            // left the loop.
            if (label == 0xF9 && firstBlock && (block[0] & 0x01)) out.hasAlpha = true;
            if (label == 0xFE) comment += headerAsChars(block);
            firstBlock = false;
        }
        // Repaired once the blocks are joined, because a multi-byte character may be split between
        // two of them.
        if (label == 0xFE) out.topLevel.push_back({"UserComment", Text::repairedUtf8(comment)});
    }
}

// The info header follows a 14-byte file header and opens with its own size. Headers under 40
// bytes are accepted and reported as having no alpha.
void headerReadBmp(HeaderBytes d, ImageHeaderProperties& out) {
    const auto headerSize = headerLe32(d, 14);
    if (headerSize < 12) throw HeaderMalformed{};
    if (headerSize < 40) return;
    const auto bitCount = headerLe16(d, 28);
    const auto compression = headerLe32(d, 30);
    if (compression == 6) out.hasAlpha = true; // BI_ALPHABITFIELDS
    // The alpha mask takes bytes 52 to 55 of the info header, so a header shorter than 56 bytes
    // has none and the bytes there would belong to something else.
    if (headerSize >= 56 && bitCount == 32 && headerLe32(d, 14 + 52) != 0) out.hasAlpha = true;
}

void headerReadWebp(HeaderBytes d, ImageHeaderProperties& out) {
    std::size_t at = 12;
    while (at + 8 <= d.size()) {
        const auto type = headerAsChars(headerSlice(d, at, 4));
        const auto length = headerLe32(d, at + 4);
        const auto body = headerSlice(d, at + 8, length);
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14. A
        // missing pad byte after the last chunk merely ends the loop.
        at += 8 + static_cast<std::size_t>(length) + (length & 1u);
        if (type == "VP8X") {
            if (body.empty()) throw HeaderMalformed{};
            if (body[0] & 0x10) out.hasAlpha = true;
        } else if (type == "VP8L") {
            // After one signature byte come 14 bits of width and 14 of height, which puts the
            // alpha bit at 28.
            if (headerLe32(body, 1) & (1u << 28)) out.hasAlpha = true;
        } else if (type == "ALPH") {
            out.hasAlpha = true;
        } else if (type == "EXIF") {
            // The Exif prefix may be present or absent here, so it is removed when found; TIFF
            // offsets count from after it.
            auto block = body;
            if (block.size() >= 6 && headerAsChars(block.first(6)) == std::string_view("Exif\0\0", 6))
                block = block.subspan(6);
            headerReadTiffBlock(block, out, false);
        }
    }
}

} // namespace

// An empty optional means malformed data, while a value with no texts and no alpha means nothing
// was declared. Exceptions other than `HeaderMalformed` pass through to the caller.
std::optional<ImageHeaderProperties> ImageHeaderProperties::read(const Bytes& data, ImageFormat format) {
    ImageHeaderProperties out;
    const HeaderBytes bytes(data);
    try {
        switch (format) {
        case ImageFormat::png:
            headerReadPng(bytes, out);
            break;
        case ImageFormat::jpeg:
            headerReadJpeg(bytes, out);
            break;
        case ImageFormat::gif:
            headerReadGif(bytes, out);
            break;
        case ImageFormat::tiff:
            headerReadTiffBlock(bytes, out, true);
            break;
        case ImageFormat::bmp:
            headerReadBmp(bytes, out);
            break;
        case ImageFormat::webp:
            headerReadWebp(bytes, out);
            break;
        case ImageFormat::heic:
            break; // its boxes are not read: no metadata texts, no alpha
        }
    } catch (const HeaderMalformed&) {
        return std::nullopt;
    }
    return out;
}

} // namespace velmora
