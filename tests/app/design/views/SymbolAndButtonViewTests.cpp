#include "DesignViewsSupport.hpp"

#include "app/design/BrandButtonStyles.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/GlassBackground.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/design/views/VLBadge.hpp"

#include <QDirIterator>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QPushButton>
#include <QSvgRenderer>

#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

class SymbolIconsTest : public DesignViewTest {};

// The share of a picture's pixels with any ink.
double inkCoverage(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return static_cast<double>(inked) / (image.width() * image.height());
}

TEST_F(SymbolIconsTest, EveryShippedIconIsValidSvgAndDrawsSomething) {
    int count = 0;
    QDirIterator icons(":/icons", {"*.svg"});
    while (icons.hasNext()) {
        const QString path = icons.next();
        ++count;
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid()) << path.toStdString();
        const QString name = QFileInfo(path).completeBaseName();
        const QImage picture = SymbolIcons::pixmap(name.toStdString(), QSize(32, 32), Qt::black).toImage();
        const double coverage = inkCoverage(picture);
        EXPECT_GT(coverage, 0.04) << name.toStdString();
        EXPECT_LT(coverage, 0.95) << name.toStdString();
    }
    EXPECT_GE(count, 60);
}

TEST_F(SymbolIconsTest, TheKitsOwnSymbolsAreShipped) {
    for (const char* name : {"circle", "largecircle.fill.circle", "info.circle", "questionmark.square"}) {
        EXPECT_TRUE(SymbolIcons::isShipped(name)) << name;
        EXPECT_EQ(SymbolIcons::resolvedName(name).toStdString(), name);
    }
    EXPECT_EQ(SymbolIcons::resolvedName("lock.shield.fill"), "lock.shield.fill");
    EXPECT_EQ(SymbolIcons::resolvedName("person.badge.clock"), "person");
    EXPECT_EQ(SymbolIcons::resolvedName("no.such.symbol"), "questionmark.square");
    EXPECT_FALSE(SymbolIcons::isShipped(""));
}

TEST_F(SymbolIconsTest, IconsTakeTheirTintAndCutOutsStayClear) {
    const QColor tint(30, 123, 97);
    const QImage filled =
        SymbolIcons::pixmap("checkmark.circle.fill", QSize(48, 48), tint).toImage().convertToFormat(QImage::Format_ARGB32);
    // Every inked pixel has the tint's colour; only coverage varies.
    for (int y = 0; y < filled.height(); ++y) {
        for (int x = 0; x < filled.width(); ++x) {
            const QColor pixel = QColor::fromRgba(filled.pixel(x, y));
            if (pixel.alpha() < 255) continue;
            EXPECT_EQ(pixel.rgb(), tint.rgb());
        }
    }
    // The white check is cut out of the disc: the disc's middle row has clear pixels inside it.
    const QColor centre = QColor::fromRgba(filled.pixel(24, 6));
    EXPECT_EQ(centre.alpha(), 255) << "the disc's top is ink";
    int clearInside = 0;
    for (int x = 14; x < 34; ++x) clearInside += qAlpha(filled.pixel(x, 29)) < 60 ? 1 : 0;
    EXPECT_GT(clearInside, 0) << "the check mark is a hole";

    // One icon, two schemes: the label colour of each.
    const QIcon light = SymbolIcons::icon("gearshape", ColorScheme::light);
    const QIcon dark = SymbolIcons::icon("gearshape", ColorScheme::dark);
    const auto darkestInk = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        int best = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() > 100) best = std::min(best, pixel.lightness());
            }
        }
        return best;
    };
    EXPECT_LT(darkestInk(light), 60);
    EXPECT_GT(darkestInk(dark), 200);
    // A disabled icon is fainter.
    const QImage normal = light.pixmap(QSize(32, 32)).toImage();
    const QImage disabled = light.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    int normalAlpha = 0, disabledAlpha = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            normalAlpha += qAlpha(normal.pixel(x, y));
            disabledAlpha += qAlpha(disabled.pixel(x, y));
        }
    }
    EXPECT_LT(disabledAlpha, normalAlpha / 2);
}

TEST_F(SymbolIconsTest, PixmapsAreSharpOnDenseScreens) {
    const QPixmap pixmap = SymbolIcons::pixmap("lock.fill", QSize(20, 20), Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
}

// Pictures are drawn once and handed out again: a request that differs in any of name, size,
// tint, alpha or screen scale from one drawn before gets its own picture, never the earlier one.
TEST_F(SymbolIconsTest, APictureAskedForAgainIsTheSameAndEveryDifferenceIsDrawnAnew) {
    struct Request {
        const char* name;
        int side;
        QColor tint;
        qreal ratio;
    };
    const auto inkOf = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        std::set<QRgb> colours;
        int alphaSum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                alphaSum += pixel.alpha();
                if (pixel.alpha() == 255) colours.insert(pixel.rgb());
            }
        }
        return std::pair{colours, alphaSum};
    };
    const Request base{"lock.fill", 24, QColor(200, 30, 30), 1.0};
    const std::vector<Request> requests = {
        base,
        {"lock.fill", 24, QColor(30, 30, 200), 1.0},
        {"lock.fill", 24, QColor(200, 30, 30, 128), 1.0},
        {"lock.fill", 24, QColor(200, 30, 30), 2.0},
        {"lock.fill", 32, QColor(200, 30, 30), 1.0},
        {"gearshape", 24, QColor(200, 30, 30), 1.0},
        base,
    };
    const QImage first = SymbolIcons::pixmap(base.name, QSize(base.side, base.side), base.tint, base.ratio).toImage();
    for (const Request& request : requests) {
        const QPixmap pixmap =
            SymbolIcons::pixmap(request.name, QSize(request.side, request.side), request.tint, request.ratio);
        const std::string what = std::string(request.name) + " " + std::to_string(request.side) + " " +
                                 request.tint.name(QColor::HexArgb).toStdString() + " x" +
                                 std::to_string(request.ratio);
        EXPECT_EQ(pixmap.size(), QSize(request.side, request.side) * request.ratio) << what;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), request.ratio) << what;
        const auto [colours, alphaSum] = inkOf(pixmap);
        if (request.tint.alpha() == 255) {
            EXPECT_EQ(colours, std::set<QRgb>{request.tint.rgb()}) << what;
        } else {
            EXPECT_TRUE(colours.empty()) << what << ": a translucent tint leaves no opaque pixel";
        }
        const bool sameAsFirst = std::string(request.name) == base.name && request.side == base.side &&
                                 request.tint == base.tint && request.ratio == base.ratio;
        EXPECT_EQ(pixmap.toImage() == first, sameAsFirst) << what;
    }
}

// --- Fonts ------------------------------------------------------------------------------------------

TEST_F(DesignViewTest, FontsScaleFromTheDesktopFont) {
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(10);
    EXPECT_NEAR(DesignStyle::font(VLFont::body, desktop).pointSizeF(), 120.0 / 13, 0.01);
    EXPECT_NEAR(DesignStyle::font(VLFont::help, desktop).pointSizeF(), 8.5, 0.01);
    EXPECT_NEAR(DesignStyle::font(VLFont::sheetTitle, desktop).pointSizeF(), 170.0 / 13, 0.01);
    EXPECT_EQ(DesignStyle::font(VLFont::sheetTitle, desktop).weight(), QFont::DemiBold);
    EXPECT_EQ(DesignStyle::font(VLFont::popoverTitle, desktop).weight(), QFont::Bold);
    EXPECT_EQ(DesignStyle::font(VLFont::body, desktop).family(), desktop.family());
    EXPECT_TRUE(QFontInfo(DesignStyle::font(VLFont::pairingCode, desktop)).fixedPitch());
    desktop.setPointSizeF(13);
    EXPECT_NEAR(DesignStyle::font(VLFont::body, desktop).pointSizeF(), 12, 0.01);
}

TEST_F(DesignViewTest, TheEnvironmentIsInheritedAndOverridden) {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* innermost = new QWidget(inner);
    EXPECT_EQ(DesignStyle::colorSchemeOf(innermost), ColorScheme::light) << "judged from the palette";
    DesignStyle::setEnvironmentValue(&outer, DesignStyle::Keys::colorScheme, "dark");
    EXPECT_EQ(DesignStyle::colorSchemeOf(innermost), ColorScheme::dark);
    DesignStyle::setEnvironmentValue(inner, DesignStyle::Keys::colorScheme, "light");
    EXPECT_EQ(DesignStyle::colorSchemeOf(innermost), ColorScheme::light);
    EXPECT_EQ(DesignStyle::colorSchemeOf(&outer), ColorScheme::dark);
    EXPECT_DOUBLE_EQ(DesignStyle::environmentOf(innermost).liquidGlassTintAmount, 0.5) << "the default";
    DesignStyle::setEnvironmentValue(&outer, DesignStyle::Keys::liquidGlassTintAmount, 0.8);
    EXPECT_DOUBLE_EQ(DesignStyle::environmentOf(innermost).liquidGlassTintAmount, 0.8);
    EXPECT_FALSE(DesignStyle::environmentOf(innermost).reduceTransparencyOverride.has_value());
    useScheme(ColorScheme::dark);
    QWidget plain;
    EXPECT_EQ(DesignStyle::colorSchemeOf(&plain), ColorScheme::dark) << "the dark palette of the tokens reads dark";
}

// --- Brand buttons ------------------------------------------------------------------------------------------

void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

TEST_F(DesignViewTest, ALinkUnderlinesAndTakesTheHandUnderThePointer) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* link = new BrandLinkButton("Show more", &window);
    layout->addWidget(link);
    window.show();
    QApplication::processEvents();
    expectNothingClipped(window);
    const QColor accent = DesignStyle::toQColor(SettingsTheme::accent(ColorScheme::light, ColorSchemeContrast::standard));
    EXPECT_EQ(link->foregroundColor(), accent);
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));

    hover(*link, true);
    EXPECT_TRUE(link->isHovering());
    EXPECT_TRUE(BrandLinkButtonStyle::underlined(link->interaction()));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    hover(*link, false);
    EXPECT_FALSE(link->isHovering());
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor)) << "the pushed cursor was popped";

    // Removing a hovered link pops the cursor once.
    hover(*link, true);
    link->hide();
    EXPECT_FALSE(link->isHovering());
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));

    // A disabled link: the secondary colour, no hover, no hand.
    link->show();
    link->setEnabled(false);
    hover(*link, true);
    EXPECT_FALSE(link->isHovering());
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(link->foregroundColor(), DesignStyle::toQColor(SystemColor::secondaryLabel.light));
}

TEST_F(DesignViewTest, ALinkWithAHoverColourSwitchesToIt) {
    BrandLinkButton link("Load them", nullptr, BrandLinkButtonStyle{SystemColor::blue, SystemColor::orange});
    link.show();
    DesignStyle::setEnvironmentValue(&link, DesignStyle::Keys::colorScheme, "dark");
    EXPECT_EQ(link.foregroundColor(), DesignStyle::toQColor(SystemColor::blue.dark));
    hover(link, true);
    EXPECT_EQ(link.foregroundColor(), DesignStyle::toQColor(SystemColor::orange.dark));
    link.setDown(true);
    EXPECT_DOUBLE_EQ(BrandLinkButtonStyle::opacity(link.interaction()), 0.65);
}

TEST_F(DesignViewTest, AProminentButtonIsPaddedAndDarkensUnderThePointer) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new BrandProminentButton("Create Account", &window);
    layout->addWidget(button);
    window.show();
    QApplication::processEvents();
    expectNothingClipped(window);
    const QFontMetrics metrics(button->font());
    EXPECT_EQ(button->sizeHint(), QSize(metrics.horizontalAdvance("Create Account") + 24, metrics.height() + 16));
    EXPECT_EQ(button->font().weight(), QFont::DemiBold);

    const auto fillFor = [](ButtonInteraction state) {
        return DesignStyle::toQColor(
            BrandProminentButtonStyle::fill(ColorScheme::light, ColorSchemeContrast::standard, state));
    };
    EXPECT_EQ(button->fillColor(), fillFor({true, false, false}));
    EXPECT_EQ(button->labelColor(), QColor(Qt::white));
    hover(*button, true);
    EXPECT_EQ(button->fillColor(), fillFor({true, false, true}));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    button->setDown(true);
    EXPECT_EQ(button->fillColor(), fillFor({true, true, true}));
    button->setDown(false);

    // The fill is what is drawn: the middle of the left padding.
    const QImage picture = button->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(4, button->height() / 2)).rgb(), fillFor({true, false, true}).rgb());

    DesignStyle::setEnvironmentValue(&window, DesignStyle::Keys::colorScheme, "dark");
    EXPECT_EQ(button->labelColor(), DesignStyle::toQColor(BrandProminentButtonStyle::darkLabel));
    button->setEnabled(false);
    EXPECT_EQ(button->labelColor(), DesignStyle::toQColor(SystemColor::secondaryLabel.dark));
}

// --- Badge ----------------------------------------------------------------------------------------------------

TEST_F(DesignViewTest, BadgesAreFilledOrOutlined) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* state = new VLBadge("Active", VLStatus::positive, VLBadgeStyle::Variant::state, &window);
    auto* classification = new VLBadge("API Key", VLStatus::critical, VLBadgeStyle::Variant::classification, &window);
    layout->addWidget(state);
    layout->addWidget(classification);
    window.show();
    QApplication::processEvents();
    const QFontMetrics metrics(state->font());
    EXPECT_EQ(state->sizeHint(), QSize(metrics.horizontalAdvance("Active") + 16, metrics.height() + 6));
    EXPECT_EQ(state->size(), state->sizeHint());

    const QImage filled = state->grab().toImage();
    const QImage outlined = classification->grab().toImage();
    const QRgb background = window.palette().color(QPalette::Window).rgb();
    // Between the capsule's end and the text: the fill in one, the window in the other.
    const QPoint inside(4, state->height() / 2);
    EXPECT_NE(filled.pixel(inside), background);
    EXPECT_EQ(outlined.pixel(QPoint(4, classification->height() / 2)), background);
    // The outline lies on the top edge, inside the bounds; the fill has no outline there.
    EXPECT_NE(outlined.pixel(classification->width() / 2, 0), background);
    EXPECT_FALSE(state->look().outline.has_value());
    EXPECT_FALSE(classification->look().fill.has_value());
}

// --- Glass background -----------------------------------------------------------------------------------------

TEST_F(DesignViewTest, GlassBackgroundsDrawTheOpaquePathOnTheDesktop) {
    const DynamicColor opaque{"card", RGBAColor{0.946, 0.95, 0.954, 1}, srgbWhite(0.12)};
    GlassBackground glass(GlassBackground::roundedRectangle(4), opaque, VLSurfaceLayer::content,
                          [](QPainter& painter, const QPainterPath& shape) { painter.fillPath(shape, Qt::red); });
    glass.resize(120, 80);
    auto* button = new QPushButton("Under the tint", &glass);
    button->setGeometry(10, 10, 100, 30);
    glass.show();
    QApplication::processEvents();

    // Transparency is reduced on Linux: the opaque fill, whatever the tint.
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::liquidGlassTintAmount, 1.0);
    EXPECT_EQ(glass.look(), GlassBackgroundStyle::Look::opaqueFill);
    EXPECT_DOUBLE_EQ(glass.overlayOpacity(), 0.0);
    QImage picture = glass.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(60, 70)).rgb(), glass.opaqueColor().rgb());

    // The override turns transparency back on: the standard background under the tint at 0.65.
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::reduceTransparencyOverride, false);
    EXPECT_EQ(glass.look(), GlassBackgroundStyle::Look::standardWithTint);
    EXPECT_DOUBLE_EQ(glass.overlayOpacity(), 0.65);
    picture = glass.grab().toImage();
    const QColor mixed(picture.pixel(60, 70));
    EXPECT_NEAR(mixed.red(), 0.35 * 255 + 0.65 * 241, 2);
    EXPECT_NEAR(mixed.green(), 0.65 * 242, 2);
    // The overlay is paint only: the child under it takes the click.
    EXPECT_EQ(glass.childAt(QPoint(20, 20)), button);

    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::liquidGlassTintAmount, 0.5);
    EXPECT_DOUBLE_EQ(glass.overlayOpacity(), 0.0);
    picture = glass.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(60, 70)).rgb(), QColor(Qt::red).rgb());

    // In the dark the opaque colour is the dark one.
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::reduceTransparencyOverride, QVariant());
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::colorScheme, "dark");
    picture = glass.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(60, 70)).rgb(), QColor(31, 31, 31).rgb());
}

TEST_F(DesignViewTest, AFunctionalGlassNeverShowsTheStandardBackground) {
    GlassBackground glass(GlassBackground::rectangle(), DynamicColor::fixed(RGBAColor{0, 0, 1, 1}),
                          VLSurfaceLayer::functional,
                          [](QPainter& painter, const QPainterPath& shape) { painter.fillPath(shape, Qt::red); });
    glass.resize(40, 40);
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::reduceTransparencyOverride, false);
    DesignStyle::setEnvironmentValue(&glass, DesignStyle::Keys::liquidGlassTintAmount, 1.0);
    EXPECT_EQ(glass.look(), GlassBackgroundStyle::Look::glass);
    EXPECT_DOUBLE_EQ(glass.overlayOpacity(), 0.0);
    // The opaque colour, slightly translucent over the window: never the standard red.
    const QColor pixel(glass.grab().toImage().pixel(20, 20));
    EXPECT_LT(pixel.red(), 40);
    EXPECT_GT(pixel.blue(), 220);
}

} // namespace
} // namespace velmora::testing
