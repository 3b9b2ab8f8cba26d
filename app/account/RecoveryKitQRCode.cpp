/*
 * Turns a text into a square grid of QR modules and, from that grid, into a grey bitmap. makeImage
 * takes its grid from makeModules, so both forms share the same input checks and the same light
 * margin. Every refusal comes back as nothing rather than as an exception thrown here. The one
 * thing kept between calls is a flag that limits the failure log to a single entry.
 */
#include "app/account/RecoveryKitQRCode.hpp"

#include "app/account/QRCodeLibrary.hpp"
#include "platform/foundation/Logger.hpp"

#include <atomic>
#include <limits>

namespace velmora {

namespace {

// libqrencode's levels, in QRCodeLibrary's numbering.
std::optional<int> levelOf(std::string_view letter) {
    if (letter == "L") return 0;
    if (letter == "M") return 1;
    if (letter == "Q") return 2;
    if (letter == "H") return 3;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::vector<bool>>> RecoveryKitQRCode::makeModules(std::string_view text,
                                                                             std::string_view correctionLevel) {
    if (text.empty()) return std::nullopt;
    const std::optional<int> level = levelOf(correctionLevel);
    if (!level) return std::nullopt;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    std::string failure;
    const std::optional<QRCodeLibrary::Symbol> code = QRCodeLibrary::beside().encode(text, *level, failure);
    if (!code) {
        // Without the library no code can be drawn; why is logged once.
        static std::atomic<bool> reported{false};
        // exchange returns the previous value, so of several threads failing at once only one
        // logs. The flag is never reset, so a later failure with another cause returns nothing
        // without a log entry.
        if (!reported.exchange(true)) Logger("RecoveryKitQRCode").error("No QR code can be drawn: {}", {pub(failure)});
        return std::nullopt;
    }
    if (code->width <= 0) return std::nullopt;

    const int symbol = code->width;
    // The margin counts on both sides: a symbol of 21 modules gives a grid of 21 + 2 * 4 = 29.
    const int side = symbol + 2 * quietModules;
    // Every entry starts as false, which is light, so the margin needs no drawing and the loops
    // below visit the symbol alone.
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(side),
                                        std::vector<bool>(static_cast<std::size_t>(side)));
    for (int r = 0; r < symbol; ++r) {
        for (int c = 0; c < symbol; ++c) {
            // The lowest bit of each byte marks a dark module; the others describe its role.
            const bool dark = (code->modules[static_cast<std::size_t>(r) * static_cast<std::size_t>(symbol) +
                                             static_cast<std::size_t>(c)] &
                               1U) != 0;
            rows[static_cast<std::size_t>(r + quietModules)][static_cast<std::size_t>(c + quietModules)] = dark;
        }
    }
    return rows;
}

std::optional<RecoveryKitQRImage> RecoveryKitQRCode::makeImage(std::string_view text, int pixelScale) {
    if (pixelScale < 1) return std::nullopt;
    const std::optional<std::vector<std::vector<bool>>> modules = makeModules(text, imageCorrectionLevel);
    if (!modules) return std::nullopt;
    const auto side = static_cast<long long>(modules->size());
    // Computed as long long because the scale may be any positive int. A grid of 185 modules
    // passes the limit below at scale 177 (32745 pixels) and is refused at 178 (32930).
    const long long width = side * pixelScale;
    // Far above any real code (177 modules at most); keeps the pixel count within reach.
    if (width > 1 << 15) return std::nullopt;

    RecoveryKitQRImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(width);
    // The limit above keeps this product at or below 2^30. All pixels start light, so only dark
    // ones are written.
    image.pixels.assign(static_cast<std::size_t>(width * width), 255);
    for (long long y = 0; y < width; ++y) {
        // Integer division repeats each module: at scale 3, pixel rows 0 to 2 read module row 0
        // and rows 3 to 5 read row 1.
        const std::vector<bool>& row = (*modules)[static_cast<std::size_t>(y / pixelScale)];
        std::uint8_t* line = image.pixels.data() + y * width;
        for (long long x = 0; x < width; ++x) {
            if (row[static_cast<std::size_t>(x / pixelScale)]) line[x] = 0;
        }
    }
    return image;
}

} // namespace velmora
