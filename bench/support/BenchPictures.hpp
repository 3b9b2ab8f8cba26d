#pragma once

#include <QImage>

#include <algorithm>
#include <random>

namespace velmora::bench {

// Noise over gradients, 8 bits a channel: a photo's worth of detail that no encoder makes small;
// each seed its own picture.
inline QImage noiseOverGradients(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random() % 64) - 32;
            line[3 * x] = static_cast<uchar>(std::clamp(x * 255 / width + noise, 0, 255));
            line[3 * x + 1] = static_cast<uchar>(std::clamp(y * 255 / height + noise, 0, 255));
            line[3 * x + 2] = static_cast<uchar>(std::clamp((x + y) * 255 / (width + height) - noise, 0, 255));
        }
    }
    return image;
}

} // namespace velmora::bench
