#pragma once

#include "platform/foundation/Bytes.hpp"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <string>
#include <vector>

namespace velmora::testing {

// One line of text drawn at a place in a picture.
struct DrawnLine {
    std::string text;
    int x = 0;
    int top = 0;
};

// A PNG of black lines (48-pixel DejaVu Sans) on white, or on a transparent
// background.
inline Bytes renderedTextPNG(int width, int height, const std::vector<DrawnLine>& lines, bool transparent = false) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    {
        QPainter painter(&image);
        QFont font("DejaVu Sans");
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (const auto& line : lines) {
            painter.drawText(QRect(line.x, line.top, width - line.x, 64), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(line.text));
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// A real PNG whose header then claims `width` x `height` pixels (its checksum mended).
inline Bytes pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = renderedTextPNG(4, 4, {});
    auto put = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

inline std::string lowercase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace velmora::testing
