/*
 * Turns a PDFReading into the byte string the screening helper answers with, and back. encode
 * writes the kind's letter and, for pages, counted blocks; decode walks the same layout with a
 * single offset and refuses whatever does not fit exactly. The limits are checked in decode, not
 * in encode.
 */
#include "app/automation/PDFScreeningWire.hpp"

#include <cstdint>

namespace velmora {

namespace {

// Most significant byte first, whatever the machine's own order: 258 is written as 00 00 01 02.
void appendCount(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::optional<std::uint32_t> readCount(std::string_view data, std::size_t& offset) {
    // Needs offset <= data.size(), or the unsigned subtraction would wrap; decode keeps to this by
    // advancing only over bytes it has checked.
    if (data.size() - offset < 4) return std::nullopt;
    std::uint32_t value = 0;
    // The cast to an unsigned byte matters where char is signed: 0x80 would otherwise widen to
    // 0xFFFFFF80 and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(data[offset + i]);
    offset += 4;
    return value;
}

} // namespace

std::string PDFScreeningWire::encode(const PDFReading& reading) {
    using Kind = PDFReading::Kind;
    switch (reading.kind) {
    case Kind::unreadable:
        return "U";
    case Kind::secret:
        return "S";
    case Kind::pagesToRecognise:
        break;
    }
    std::string out = "P";
    appendCount(out, static_cast<std::uint32_t>(reading.pages.size()));
    for (const auto& page : reading.pages) {
        appendCount(out, static_cast<std::uint32_t>(page.size()));
        out.append(reinterpret_cast<const char*>(page.data()), page.size());
    }
    return out;
}

std::optional<PDFReading> PDFScreeningWire::decode(std::string_view answer) {
    using Reading = PDFReading;
    if (answer == "U") return Reading::unreadable();
    if (answer == "S") return Reading::secret();
    if (answer.empty() || answer.front() != 'P') return std::nullopt;
    std::size_t offset = 1;
    const auto count = readCount(answer, offset);
    if (!count || *count > static_cast<std::uint32_t>(PDFReading::maxPagesToRecognise)) return std::nullopt;
    std::vector<Bytes> pages;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto length = readCount(answer, offset);
        // The length is compared with what remains before any byte is copied, so a false length
        // cannot cause a read past the end or a huge allocation.
        if (!length || *length > maxPageBytes || answer.size() - offset < *length) return std::nullopt;
        const auto* start = reinterpret_cast<const std::uint8_t*>(answer.data() + offset);
        pages.emplace_back(start, start + *length);
        offset += *length;
    }
    // Trailing bytes make the answer malformed. One page of 3 bytes takes 1 + 4 + 4 + 3 = 12
    // bytes, and the offset goes 1, 5, 9, 12.
    if (offset != answer.size()) return std::nullopt;
    return Reading::recognise(std::move(pages));
}

} // namespace velmora
