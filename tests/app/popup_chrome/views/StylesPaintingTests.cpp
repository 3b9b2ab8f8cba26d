/*
 * Draws the popup's shell, two rows, two number badges and a focus ring into one sample widget,
 * grabs that widget as an image and compares a few pixels with the style colours. It does so once
 * per colour scheme and keeps a picture of each. The sample pixels depend on the rectangles in the
 * paint event, so layout and probe points have to change together.
 */
#include "app/design/views/DesignViewsSupport.hpp"

#include "app/popup/views/PopupStylesPainting.hpp"

#include <QImage>
#include <QPainter>

namespace velmora::testing {
namespace {

// Paints on a widget of the scheme, so that the environment-dependent colours resolve.
class StylesSample : public QWidget {
public:
    explicit StylesSample(ColorScheme scheme) : scheme_(scheme) {
        DesignStyle::setEnvironmentValue(this, DesignStyle::Keys::colorScheme,
                                         scheme == ColorScheme::dark ? "dark" : "light");
        resize(360, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The shell goes first because it covers the whole widget; painted later, it would hide
        // the rows, badges and ring.
        PopupStylesPainting::paintContainer(painter, QRectF(rect()), 12, scheme_);
        const ColorSchemeContrast standard = ColorSchemeContrast::standard;
        PopupStylesPainting::paintRowBackground(
            painter, QRectF(12, 12, 336, 36), PopupStyles::rowBackground(false, true, false, scheme_, standard, false));
        PopupStylesPainting::paintRowBackground(
            painter, QRectF(12, 56, 336, 36), PopupStyles::rowBackground(true, false, true, scheme_, standard, false));
        const auto selected = PopupStyles::numberBadge(true, false, standard, PopupStyles::resolvedAccent(scheme_));
        const auto resting = PopupStyles::numberBadge(false, false, standard, PopupStyles::resolvedAccent(scheme_));
        PopupStylesPainting::paintNumberBadge(painter, QRectF(QPointF(320, 21), PopupStylesPainting::numberBadgeSize(1)),
                                              1, selected, *this);
        // The two-digit badge starts 6 points further left than the single-digit one, as its box
        // is wider.
        PopupStylesPainting::paintNumberBadge(painter, QRectF(QPointF(314, 65), PopupStylesPainting::numberBadgeSize(12)),
                                              12, resting, *this);
        // This ring spans x 12 to 132 and y 104 to 136. The test probes (70, 105), just inside its
        // top edge, and (200, 140), which lies right of and below it.
        PopupStylesPainting::paintFocusRing(painter, QRectF(12, 104, 120, 32), scheme_);
    }

private:
    ColorScheme scheme_;
};

TEST_F(DesignViewTest, PopupStylesPaintTheShellRowsBadgesAndFocusRing) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        StylesSample sample(scheme);
        const QImage image = sample.grab().toImage();
        keepPicture(sample, scheme == ColorScheme::dark ? "popup-styles-dark" : "popup-styles-light");
        // The shell's opaque surface where nothing else is drawn.
        const QColor surface = image.pixelColor(200, 140);
        const QColor expected = DesignStyle::toQColor(PopupStyles::containerOpaqueColor(scheme));
        // A difference of 2 per channel leaves room for rounding in painting.
        EXPECT_NEAR(surface.red(), expected.red(), 2);
        EXPECT_NEAR(surface.blue(), expected.blue(), 2);
        // The focus ring is the accent along its edge.
        const QColor ring = image.pixelColor(70, 105);
        const QColor accent = DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme));
        // The tolerance is much wider here because an edge pixel can be a blend of the ring and
        // the surface.
        EXPECT_NEAR(ring.green(), accent.green(), 40);
        // A two-digit badge is wider than the square badge, its height stays.
        EXPECT_GT(PopupStylesPainting::numberBadgeSize(12).width(), PopupStyles::badgeSize);
        EXPECT_DOUBLE_EQ(PopupStylesPainting::numberBadgeSize(1).width(), PopupStyles::badgeSize);
        EXPECT_DOUBLE_EQ(PopupStylesPainting::numberBadgeSize(12).height(), PopupStyles::badgeSize);
    }
}

} // namespace
} // namespace velmora::testing
