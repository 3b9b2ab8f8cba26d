#include "app/account/RecoveryKitQRCode.hpp"

#include <qrencode.h>

#include <limits>
#include <memory>

namespace velmora {

namespace {

std::optional<QRecLevel> levelOf(std::string_view letter) {
    if (letter == "L") return QR_ECLEVEL_L;
    if (letter == "M") return QR_ECLEVEL_M;
    if (letter == "Q") return QR_ECLEVEL_Q;
    if (letter == "H") return QR_ECLEVEL_H;
    return std::nullopt;
}

struct QRcodeRelease {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::optional<std::vector<std::vector<bool>>> RecoveryKitQRCode::makeModules(std::string_view text,
                                                                             std::string_view correctionLevel) {
    if (text.empty()) return std::nullopt;
    const std::optional<QRecLevel> level = levelOf(correctionLevel);
    if (!level) return std::nullopt;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // Version 0: the smallest version that holds the bytes.
    const std::unique_ptr<QRcode, QRcodeRelease> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, *level));
    if (code == nullptr || code->width <= 0) return std::nullopt;

    const int symbol = code->width;
    const int side = symbol + 2 * quietModules;
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(side),
                                        std::vector<bool>(static_cast<std::size_t>(side)));
    for (int r = 0; r < symbol; ++r) {
        for (int c = 0; c < symbol; ++c) {
            // The lowest bit of each byte marks a dark module; the others describe its role.
            const bool dark = (code->data[static_cast<std::size_t>(r) * static_cast<std::size_t>(symbol) +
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
    const long long width = side * pixelScale;
    // Far above any real code (177 modules at most); keeps the pixel count within reach.
    if (width > 1 << 15) return std::nullopt;

    RecoveryKitQRImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(width);
    image.pixels.assign(static_cast<std::size_t>(width * width), 255);
    for (long long y = 0; y < width; ++y) {
        const std::vector<bool>& row = (*modules)[static_cast<std::size_t>(y / pixelScale)];
        std::uint8_t* line = image.pixels.data() + y * width;
        for (long long x = 0; x < width; ++x) {
            if (row[static_cast<std::size_t>(x / pixelScale)]) line[x] = 0;
        }
    }
    return image;
}

} // namespace velmora
