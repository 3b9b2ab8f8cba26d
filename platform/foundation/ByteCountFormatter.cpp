#include "platform/foundation/ByteCountFormatter.hpp"

#include <array>

namespace velmora {

// These rules follow what the desktop file managers of the other platform print
// for file sizes (its byte-count formatter in the "file" count style with the
// adaptive default): sizes under 1000 bytes are counted in bytes, larger ones in
// the largest decimal unit that keeps the number at or above 1; the number is
// rounded half away from zero to 0 fraction digits for bytes and KB, 1 for MB
// and 2 for larger units, and zeros after the decimal point are dropped. When
// rounding reaches 1000 of a unit the next unit is used ("1 MB", not "1000 KB").
std::string ByteCountFormatter::format(std::int64_t byteCount) {
    if (byteCount == 0) return "Zero KB";
    return formatFileSize(byteCount);
}

std::string ByteCountFormatter::formatFileSize(std::int64_t byteCount) {
    if (byteCount == 0) return "0 bytes";

    const std::string sign = byteCount < 0 ? "-" : "";
    // Magnitude without overflowing on the most negative value.
    const std::uint64_t magnitude =
        byteCount < 0 ? static_cast<std::uint64_t>(-(byteCount + 1)) + 1 : static_cast<std::uint64_t>(byteCount);

    if (magnitude == 1) return sign + "1 byte";
    if (magnitude < 1000) return sign + std::to_string(magnitude) + " bytes";

    static constexpr std::array<const char*, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    std::uint64_t unitSize = 1000;
    while (magnitude / unitSize >= 1000) {
        unitSize *= 1000;
        ++unit;
    }

    for (;;) {
        const int fractionDigits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        const std::uint64_t scale = fractionDigits == 0 ? 1 : fractionDigits == 1 ? 10 : 100;
        // unitSize / scale is exact: unitSize is 1000 or more when scale > 1.
        const std::uint64_t step = unitSize / scale;
        std::uint64_t scaled = magnitude / step;
        if ((magnitude % step) * 2 >= step) ++scaled;

        if (scaled >= 1000 * scale && unit + 1 < units.size() && unitSize <= UINT64_MAX / 1000) {
            unitSize *= 1000;
            ++unit;
            continue;
        }

        std::string number = std::to_string(scaled / scale);
        std::uint64_t fraction = scaled % scale;
        int digits = fractionDigits;
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        if (digits > 0) {
            std::string text = std::to_string(fraction);
            number += "." + std::string(static_cast<std::size_t>(digits) - text.size(), '0') + text;
        }
        return sign + number + " " + units[unit];
    }
}

} // namespace velmora
