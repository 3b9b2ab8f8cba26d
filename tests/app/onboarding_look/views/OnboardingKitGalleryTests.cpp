/*
 * Builds the onboarding controls together in one small window and checks, in light and dark at
 * standard and increased contrast, that they fit, carry the right palette and leave the card's
 * shadow whole. The gallery sets scheme and contrast on itself, reads the palette back from there
 * and hands it to the controls. The test then shows the window, lets the layout settle and
 * measures the controls through the gallery's public pointers.
 */
#include "OnboardingLookViewSupport.hpp"

#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora::testing {
namespace {

// A first-run window's worth of the kit on its backdrop: keycaps as the illustration, a card with
// its shadow, the navigation buttons and the dots, at the window's 520 × 480.
class KitGallery : public QWidget {
public:
    // The environment values have to be set before paletteOf reads them from this widget, and the
    // size before rect() is used for the backdrop. Siblings stack in the order they are made, so
    // the backdrop comes first and lies behind the rest.
    KitGallery(ColorScheme scheme, ColorSchemeContrast contrast) {
        DesignStyle::setEnvironmentValue(this, DesignStyle::Keys::colorScheme,
                                         QString::fromUtf8(rawValue(scheme).data()));
        DesignStyle::setEnvironmentValue(this, DesignStyle::Keys::contrast,
                                         contrast == ColorSchemeContrast::increased ? "increased" : "standard");
        const OnboardingPalette palette = OnboardingViewSupport::paletteOf(this);
        resize(520, 480);
        backdrop = new OnboardingWarmBackgroundView(palette, true, this);
        backdrop->setGeometry(rect());

        auto* keys = new QWidget;
        auto* keyRow = new QHBoxLayout(keys);
        keyRow->setSpacing(8);
        const auto shortcut = GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard);
        bool first = true;
        for (const auto& symbol : OnboardingKeyboardStep::keycapSymbols(shortcut->displayText())) {
            keyRow->addWidget(new OnboardingKeycapView(QString::fromStdString(symbol), palette, first));
            first = false;
        }

        auto* inside = new QLabel("Everything you copy stays on this computer,\nsealed with a key only you hold.");
        inside->setContentsMargins(20, 18, 20, 18);
        QPalette text = inside->palette();
        text.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(palette.bodyText));
        inside->setPalette(text);
        card = new OnboardingCard(palette, inside);

        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // A child widget is clipped to its parent, so the margins keep as much room around the
        // card as the shadow reaches in this scheme. Without them its faded edge would be cut.
        column->setContentsMargins(OnboardingCardShadowView::reachBeyondCard(scheme));
        column->setSpacing(20);
        column->addWidget(card, 0, Qt::AlignHCenter);
        scaffold = new OnboardingScreenScaffold(keys, content, this);
        // Heights from the top: the scaffold takes 24 to 354, the dots start at 380 and the button
        // row takes 410 to 466, which leaves 14 under the buttons.
        scaffold->setGeometry(0, 24, 520, 330);
        shadow = new OnboardingCardShadowView(card, palette, scheme);

        auto* bar = new QWidget(this);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(24, 0, 24, 0);
        ghost = new OnboardingGhostButton("Back", palette, [] {});
        text_ = new OnboardingTextButton("Skip for now", palette, [] {});
        primary = new OnboardingPrimaryButton("Continue", palette, [] {});
        dots = new OnboardingProgressDotsView(8, 2, palette, true);
        barRow->addWidget(ghost);
        barRow->addStretch();
        barRow->addWidget(text_);
        barRow->addWidget(primary);
        bar->setGeometry(0, 410, 520, 56);
        dots->setParent(this);
        // The size must be set before the width is used for centring: eight dots are 204 wide, so
        // they start at (520 - 204) / 2 = 158.
        dots->resize(dots->sizeHint());
        dots->move((520 - dots->width()) / 2, 380);
    }

    // These pointers are for the test to measure by. Qt's parent tree, with the gallery at its
    // top, owns the widgets and deletes them with it.
    OnboardingWarmBackgroundView* backdrop;
    OnboardingScreenScaffold* scaffold;
    OnboardingCard* card;
    OnboardingCardShadowView* shadow;
    OnboardingGhostButton* ghost;
    OnboardingTextButton* text_;
    OnboardingPrimaryButton* primary;
    OnboardingProgressDotsView* dots;
};

class OnboardingKitGalleryTest : public OnboardingLookViewTest {};

TEST_F(OnboardingKitGalleryTest, EveryControlFitsTheWindowInEachAppearance) {
    const struct {
        ColorScheme scheme;
        ColorSchemeContrast contrast;
        const char* name;
    } appearances[] = {
        {ColorScheme::light, ColorSchemeContrast::standard, "light"},
        {ColorScheme::dark, ColorSchemeContrast::standard, "dark"},
        {ColorScheme::light, ColorSchemeContrast::increased, "light-increased"},
        {ColorScheme::dark, ColorSchemeContrast::increased, "dark-increased"},
    };
    for (const auto& appearance : appearances) {
        KitGallery gallery(appearance.scheme, appearance.contrast);
        gallery.show();
        waitFor([&] { return gallery.isVisible(); });
        QApplication::processEvents();
        // The expected palette comes straight from the enums, while the gallery's went through the
        // stored text values, so equality shows that both ways agree.
        const auto expected = OnboardingPalette::current(appearance.scheme, appearance.contrast);
        EXPECT_EQ(gallery.primary->onboardingPalette(), expected) << appearance.name;
        for (QWidget* control : std::initializer_list<QWidget*>{gallery.ghost, gallery.text_, gallery.primary,
                                                                gallery.dots, gallery.card}) {
            // A layout short of room can squeeze a widget below its size hint, which these two
            // checks catch.
            EXPECT_GE(control->width(), control->sizeHint().width()) << appearance.name;
            EXPECT_GE(control->height(), control->sizeHint().height()) << appearance.name;
            // The controls have different parents, so their positions are mapped to the gallery
            // before they are compared with its rect.
            const QRect inWindow(control->mapTo(&gallery, QPoint(0, 0)), control->size());
            EXPECT_TRUE(gallery.rect().contains(inWindow)) << appearance.name << " control outside the window";
        }
        // The shadow lies inside its parent, whose margins leave it room.
        EXPECT_TRUE(gallery.shadow->parentWidget()->rect().contains(gallery.shadow->geometry()))
            << appearance.name << ": the card's shadow is cut off";
        // The backdrop shows where nothing else is drawn: the window's bottom corner is canvasBottom.
        EXPECT_TRUE(colorNear(drawn(gallery).pixelColor(2, 477), OnboardingViewSupport::qColor(expected.canvasBottom)))
            << appearance.name;
        gallery.primary->setFocus(Qt::TabFocusReason);
        keepPicture(gallery, QString("onboarding-kit-") + appearance.name);
        // keepPicture draws the widget by itself; grabWindow(0) takes the whole screen as X11
        // shows it, hence the check for xcb. keepPicture has already made the folder, which save()
        // would not do.
        if (std::getenv("VELMORA_SCREENSHOT_DIR") && QGuiApplication::platformName() == "xcb") {
            QApplication::processEvents();
            gallery.screen()->grabWindow(0).save(QString::fromUtf8(std::getenv("VELMORA_SCREENSHOT_DIR")) +
                                                 "/onboarding-kit-screen-" + appearance.name + ".png");
        }
    }
}

} // namespace
} // namespace velmora::testing
