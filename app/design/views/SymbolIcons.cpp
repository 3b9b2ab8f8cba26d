/*
 * Turns a symbol name into a tinted picture: the name is resolved to a shipped file, its SVG text
 * read once, rendered at the exact pixel size and recoloured pixel by pixel. The icon() calls hand
 * out an engine that renders afresh for the size it is asked for, while pixmap() keeps finished
 * pictures and reuses them. Both the SVG text and the pictures live in function statics without a
 * lock, so all of this belongs on one thread.
 */
#include "app/design/views/SymbolIcons.hpp"

#include "app/design/SymbolNames.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

namespace velmora {

namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/") + name + QStringLiteral(".svg"); }

// The SVG text of a shipped icon, read once.
QByteArray svgData(const QString& name) {
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    QFile file(resourcePath(name));
    // A file that cannot be opened is remembered as empty data too, so it is not tried again and
    // its picture comes out blank.
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(name, data);
    return data;
}

QImage tinted(const QByteArray& svg, const QSize& pixels, const QColor& tint) {
    // Not premultiplied, so that qGray() below sees the true colour of half-transparent pixels
    // instead of one darkened by their alpha.
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // An empty size makes a null image, which cannot be painted on.
    if (pixels.isEmpty()) return image;
    {
        QSvgRenderer renderer(svg);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Square icons: the largest centred square of the picture.
        const int side = std::min(pixels.width(), pixels.height());
        // In 20 x 16 pixels the icon takes 16 x 16 at x = 2, y = 0.
        renderer.render(&painter, QRectF((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side, side));
    }
    // Black ink becomes the tint, white cut-outs become holes.
    const QRgb tintRgb = tint.rgb();
    const double tintAlpha = tint.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0) continue;
            // Ink is darkness: opaque black keeps alpha 255, white drops to 0, and an opaque grey
            // of 128 gives 127. A tint alpha of 0.4 turns the 255 into 102.
            const double ink = 1.0 - qGray(pixel) / 255.0;
            const int outAlpha = static_cast<int>(std::lround(alpha * ink * tintAlpha));
            line[x] = qRgba(qRed(tintRgb), qGreen(tintRgb), qBlue(tintRgb), outAlpha);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(QByteArray svg, QColor tint) : svg_(std::move(svg)), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Renders for the target's own pixel density, so the picture is not stretched when drawn
        // into rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // The size is taken as logical units: 16 at scale 1.5 renders 24 pixels, and the ratio set
        // below makes them show as 16 again.
        const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                           static_cast<int>(std::lround(size.height() * scale)));
        QColor tint = tint_;
        if (mode == QIcon::Disabled) tint.setAlphaF(tint.alphaF() * 0.4);
        QPixmap result = QPixmap::fromImage(tinted(svg_, pixels, tint));
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSymbolEngine(svg_, tint_); }
    QString key() const override { return QStringLiteral("VelmoraTintedSymbol"); }

private:
    QByteArray svg_;
    QColor tint_;
};

} // namespace

bool SymbolIcons::isShipped(std::string_view name) {
    if (name.empty()) return false;
    return QFile::exists(resourcePath(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

QString SymbolIcons::resolvedName(std::string_view name) {
    return QString::fromStdString(SymbolNames::resolve(name, [](std::string_view candidate) { return isShipped(candidate); }));
}

QIcon SymbolIcons::icon(std::string_view name, const QColor& tint) {
    // QIcon takes ownership of the engine.
    return QIcon(new TintedSymbolEngine(svgData(resolvedName(name)), tint));
}

QIcon SymbolIcons::icon(std::string_view name, ColorScheme scheme) {
    return icon(name, DesignStyle::toQColor(SystemColor::label.resolve(scheme)));
}

QPixmap SymbolIcons::pixmap(std::string_view name, const QSize& logicalSize, const QColor& tint,
                            qreal devicePixelRatio) {
    // The list draws the same few symbols in every row each time it paints: each picture is
    // drawn once (its SVG parsed, rendered and tinted), then handed out again. The key holds
    // everything the picture depends on. Views draw on the GUI thread only, so no lock.
    struct Key {
        std::string name;
        int width;
        int height;
        // Holds the alpha as well, so tints that differ only in opacity get separate pictures.
        quint64 tint;
        qreal ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t hash = std::hash<std::string>{}(key.name);
            for (const std::size_t part : {std::hash<int>{}(key.width), std::hash<int>{}(key.height),
                                           std::hash<quint64>{}(key.tint), std::hash<qreal>{}(key.ratio)}) {
                // Each part is mixed with the hash so far, so the order counts: 16 x 24 and 24 x
                // 16 normally hash differently.
                hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
            }
            return hash;
        }
    };
    // Bounded: an appearance change or a new screen scale brings new tints and sizes.
    constexpr std::size_t keptPictures = 512;
    static std::unordered_map<Key, QPixmap, KeyHash> drawn;
    Key key{std::string(name), logicalSize.width(), logicalSize.height(), static_cast<quint64>(tint.rgba64()),
            devicePixelRatio};
    // Looked up by the name as asked for, so a hit skips resolving it.
    if (const auto found = drawn.find(key); found != drawn.end()) return found->second;
    TintedSymbolEngine engine(svgData(resolvedName(name)), tint);
    QPixmap picture = engine.scaledPixmap(logicalSize, QIcon::Normal, QIcon::Off, devicePixelRatio);
    // When full, everything is dropped rather than the oldest entry. Pictures already handed out
    // stay valid, since QPixmap shares its data by reference count.
    if (drawn.size() >= keptPictures) drawn.clear();
    drawn.emplace(std::move(key), picture);
    return picture;
}

int SymbolIcons::symbolSize(const QFont& font, double scale) {
    const QFontMetricsF metrics(font);
    // A line height of 17 at scale 1 gives 18.7, so 19; the floor of 8 holds for tiny fonts or
    // scales.
    return std::max(8, static_cast<int>(std::lround(metrics.height() * 1.1 * scale)));
}

} // namespace velmora
