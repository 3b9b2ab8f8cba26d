/*
 * Paints two decorations: the shadow beneath a card, and a backdrop that fills its widget. The
 * shadow widget lies below its card and reaches past it by outsets(); shadowImage() draws the
 * card's shape into an alpha plane, blurs and shifts it twice, and merges both layers into one
 * image. The backdrop takes the colour of each device pixel from a rule. Both are costly per
 * pixel, so each widget keeps its finished image between paints.
 */
#include "app/onboarding/views/OnboardingCardShadowView.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingCardShadow.hpp"
#include "app/onboarding/OnboardingWarmBackground.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

// One pass of a box blur of width 2r+1 along rows (`horizontal`) or columns of an alpha plane.
void shadowBoxBlurPass(std::vector<float>& plane, int width, int height, int r, bool horizontal) {
    if (r <= 0) return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The pass writes back into the plane, so each line is copied first: the running sum still
    // needs original values that have already been overwritten.
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return horizontal ? plane[static_cast<std::size_t>(l) * width + i] : plane[static_cast<std::size_t>(i) * width + l];
        };
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
            if (in < length) sum += line[static_cast<std::size_t>(in)];
        }
    }
}

// A Gaussian blur of standard deviation radius / 2 (a drop shadow's radius), as three box blurs.
std::vector<float> shadowGaussianBlurred(const std::vector<float>& plane, int width, int height, double radius) {
    std::vector<float> result = plane;
    const double sigma = radius / 2.0;
    if (sigma <= 0) return result;
    // Three boxes of width w give a variance of 3 (w² − 1) / 12.
    const int r = std::max(0, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // A box has the odd whole width 2r + 1, so the match is approximate: radius 20 gives sigma 10,
    // w = sqrt(401), about 20.02, hence r = 10 and boxes of 21 with a variance of 110 instead of
    // 100.
    for (int pass = 0; pass < 3; ++pass) {
        shadowBoxBlurPass(result, width, height, r, true);
        shadowBoxBlurPass(result, width, height, r, false);
    }
    return result;
}

// The plane moved down by `dy` whole pixels.
std::vector<float> shadowShiftedDown(const std::vector<float>& plane, int width, int height, int dy) {
    std::vector<float> result(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        // Rows with no source stay transparent, and rows pushed past the bottom are lost: with dy
        // = 8, rows 0 to 7 are empty and row 8 holds the old row 0. The widget's lower margin has
        // to leave room for this.
        const int from = y - dy;
        if (from < 0 || from >= height) continue;
        std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(from) * width, width,
                    result.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return result;
}

// The shadow and the backdrop are decoration: assistive technology skips them.
class BackdropHiddenAccessible final : public QAccessibleWidget {
public:
    explicit BackdropHiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return QString(); }
};

// Matches by meta-object name, namespace included, so renaming either class means changing the
// string here, or screen readers would meet it as an ordinary widget.
QAccessibleInterface* backdropAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("velmora::OnboardingCardShadowView") ||
        className == QLatin1String("velmora::OnboardingWarmBackgroundView")) {
        return new BackdropHiddenAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

void installBackdropAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(backdropAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// --- OnboardingCardShadowView ---------------------------------------------------------------------------

OnboardingCardShadowView::OnboardingCardShadowView(QWidget* card, const OnboardingPalette& palette, ColorScheme scheme,
                                                   double cornerRadius)
    : OnboardingTrackingOverlay(card, Stacking::below), palette_(palette), scheme_(scheme),
      cornerRadius_(cornerRadius) {
    setObjectName(QStringLiteral("onboarding.card-shadow"));
    installBackdropAccessibleFactory();
    // Comes last because the reach depends on scheme_, which is set only after the base
    // constructor has finished.
    follow();
}

void OnboardingCardShadowView::setAppearance(const OnboardingPalette& palette, ColorScheme scheme) {
    palette_ = palette;
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    // The shadows reach differently in each scheme.
    follow();
}

QMargins OnboardingCardShadowView::outsets() const { return reachBeyondCard(scheme_); }

QMargins OnboardingCardShadowView::reachBeyondCard(ColorScheme scheme) {
    const auto reach = OnboardingCardShadow::reach(scheme);
    // A blur fades out by about three standard deviations (1.5 radii) from the edge.
    const int around = static_cast<int>(std::ceil(reach.sides * 1.5));
    // Only the amount by which the lower reach exceeds the sides is added, and it is not scaled by
    // 1.5. With sides of 10 and a lower reach of 18, around is 15 and below is 8 + 15 = 23.
    const int below = static_cast<int>(std::ceil(reach.below - reach.sides)) + around;
    return {around, around, around, below};
}

const QImage& OnboardingCardShadowView::shadowImage() {
    if (cache_.size() == size() && cachedFor_ == (target() ? target()->size() : QSize()) && cachedScheme_ == scheme_) {
        return cache_;
    }
    const int width = std::max(1, this->width());
    const int height = std::max(1, this->height());
    const QMargins margins = outsets();
    const QSize cardSize = target() ? target()->size() : QSize();

    // The card's shape as an alpha plane.
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(OnboardingViewSupport::continuousRoundedRect(
                             QRectF(margins.left(), margins.top(), cardSize.width(), cardSize.height()), cornerRadius_),
                         Qt::black);
    }
    std::vector<float> shape(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes, so
        // the mask can't be read as one block of width * height.
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) shape[static_cast<std::size_t>(y) * width + x] = row[x] / 255.0f;
    }

    const auto layers = OnboardingCardShadow::layers(palette_, scheme_);
    // The first shadow falls from the card; the second from the card and the first together.
    std::vector<float> first = shadowShiftedDown(shadowGaussianBlurred(shape, width, height, layers[0].radius), width, height,
                                           static_cast<int>(std::lround(layers[0].offsetY)));
    const float firstAlpha = static_cast<float>(layers[0].color.alpha);
    std::vector<float> together(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const float s = first[i] * firstAlpha;
        // Lays the first shadow under the card's coverage: where the card is solid the result
        // stays 1, and outside it the shadow's own alpha remains, so shape 0 with s 0.2 gives 0.2.
        together[i] = shape[i] + s * (1.0f - shape[i]);
    }
    std::vector<float> second = shadowShiftedDown(shadowGaussianBlurred(together, width, height, layers[1].radius), width, height,
                                            static_cast<int>(std::lround(layers[1].offsetY)));

    cache_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor firstColor = OnboardingViewSupport::qColor(layers[0].color);
    const QColor secondColor = OnboardingViewSupport::qColor(layers[1].color);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(cache_.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            // The second shadow lies under the first: composite first over second.
            const double a2 = second[i] * secondColor.alphaF();
            const double a1 = first[i] * firstColor.alphaF();
            // The channels come out multiplied by alpha, as the premultiplied format demands. With
            // a1 and a2 both 0.5, the second layer adds 0.5 * 0.5 and alpha is 0.75.
            const double alpha = a1 + a2 * (1.0 - a1);
            const auto channel = [&](double c1, double c2) { return c1 * a1 + c2 * a2 * (1.0 - a1); };
            row[x] = qRgba(static_cast<int>(std::lround(channel(firstColor.redF(), secondColor.redF()) * 255)),
                           static_cast<int>(std::lround(channel(firstColor.greenF(), secondColor.greenF()) * 255)),
                           static_cast<int>(std::lround(channel(firstColor.blueF(), secondColor.blueF()) * 255)),
                           static_cast<int>(std::lround(alpha * 255)));
        }
    }
    cachedFor_ = cardSize;
    cachedScheme_ = scheme_;
    return cache_;
}

void OnboardingCardShadowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, shadowImage());
}

// --- OnboardingWarmBackgroundView ------------------------------------------------------------------------

OnboardingWarmBackgroundView::OnboardingWarmBackgroundView(const OnboardingPalette& palette, bool showWelcomeWash,
                                                           QWidget* parent)
    : QWidget(parent), palette_(palette), showWelcomeWash_(showWelcomeWash) {
    setObjectName(QStringLiteral("onboarding.warm-background"));
    // Tells Qt not to clear the area first, so paintEvent() has to cover the whole widget with
    // opaque pixels; the RGB32 image made at the widget's full size does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    installBackdropAccessibleFactory();
}

void OnboardingWarmBackgroundView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

void OnboardingWarmBackgroundView::setShowWelcomeWash(bool show) {
    if (showWelcomeWash_ == show) return;
    showWelcomeWash_ = show;
    update();
}

void OnboardingWarmBackgroundView::paintEvent(QPaintEvent*) {
    const QSize pixels = size() * devicePixelRatioF();
    if (image_.size() != pixels || imagePalette_ != palette_ || imageWash_ != showWelcomeWash_) {
        // Each pixel from the backdrop's own rule, rounded once: the wash is too faint (8 %) for
        // an 8-bit gradient table, which draws it in visible rings.
        const double ratio = devicePixelRatioF();
        const auto backdrop = OnboardingWarmBackground::of(palette_, showWelcomeWash_, width(), height());
        image_ = QImage(pixels, QImage::Format_RGB32);
        // Without the clamp a channel of 1.02 would round to 260, of which qRgb() keeps the low
        // eight bits, 4: nearly black instead of full.
        const auto channel = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
        for (int y = 0; y < pixels.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            // Colours are taken at pixel centres in the widget's logical units: at ratio 2, pixel
            // 0 lies at 0.25 and pixel 1 at 0.75.
            const double py = (y + 0.5) / ratio;
            for (int x = 0; x < pixels.width(); ++x) {
                const RGBAColor c = backdrop.colorAt((x + 0.5) / ratio, py);
                row[x] = qRgb(channel(c.red), channel(c.green), channel(c.blue));
            }
        }
        // With the ratio set, drawImage() lays image pixels one to one on device pixels; without
        // it the image would be drawn `ratio` times too large.
        image_.setDevicePixelRatio(ratio);
        imagePalette_ = palette_;
        imageWash_ = showWelcomeWash_;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

} // namespace velmora
