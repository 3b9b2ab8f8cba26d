#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// A grey 8-bit bitmap, row by row from the top: 0 is a dark pixel, 255 a light one.
struct RecoveryKitQRImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels{};

    friend bool operator==(const RecoveryKitQRImage&, const RecoveryKitQRImage&) = default;
};

// QR codes of a text (its UTF-8 bytes, encoded as bytes) for the account screens: a scaled bitmap
// for the screen, or the grid of modules the PDF writers draw square by square. Both forms include
// a light quiet margin of `quietModules` modules on every side. Stateless; safe from any thread.
struct RecoveryKitQRCode {
    static constexpr int quietModules = 4;
    static constexpr std::string_view imageCorrectionLevel = "H";

    // Rows from the top, entries from the left; true is a dark module. The grid is square.
    // Nothing for an empty text, a level other than "L", "M", "Q" or "H", a text too long for a
    // QR code at that level, or when the QR code library cannot be loaded (why is logged once).
    static std::optional<std::vector<std::vector<bool>>> makeModules(std::string_view text,
                                                                     std::string_view correctionLevel);

    // The code at level "H" with every module drawn as `pixelScale` by `pixelScale` pixels.
    // Nothing for an empty text, a scale below 1, a text too long, or a bitmap too large to hold.
    static std::optional<RecoveryKitQRImage> makeImage(std::string_view text, int pixelScale);
};

} // namespace velmora
