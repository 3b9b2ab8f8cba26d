/*
 * Checks the onboarding controls one at a time: their geometry in exact numbers, their colours at
 * chosen pixels, and what they tell assistive technology. A typical test builds a control from a
 * fixed palette, sizes it, draws it on a clear image and compares single pixels with palette
 * colours, so an alpha near zero means that nothing was painted there. Controls with a state, such
 * as the dots, the keycap, the scaffold and the backdrop, are then changed in place and measured
 * again, which makes the order of the steps within a test matter.
 */
#include "OnboardingLookViewSupport.hpp"

#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/OnboardingWarmBackground.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::testing {
namespace {

using OnboardingViewSupport::qColor;

class OnboardingKitViewTest : public OnboardingLookViewTest {};

TEST_F(OnboardingKitViewTest, DotsForEachStepOfEight) {
    const auto& palette = OnboardingPalette::light();
    const QColor jade = qColor(OnboardingPalette::jade());
    for (int step = 0; step < 8; ++step) {
        // The last argument stands for reduced motion, so the dots can be measured at their final
        // widths with no waiting.
        OnboardingProgressDotsView dots(8, step, palette, true);
        dots.resize(dots.sizeHint());
        // Each step has a slot 22 wide with 4 between slots: 176 + 28 = 204 wide, and 7 high.
        EXPECT_EQ(dots.sizeHint(), QSize(22 * 8 + 4 * 7, 7));
        const QImage image = drawn(dots);
        for (int index = 0; index < 8; ++index) {
            const QRectF rect = dots.dotRect(index);
            // Slots start every 22 + 4 = 26 and a dot is centred in its slot whatever its width,
            // so dot 3 has its centre at 3 * 26 + 11 = 89 both as a circle and as a pill.
            const double slotCentre = index * 26 + 11;
            EXPECT_DOUBLE_EQ(rect.center().x(), slotCentre) << "step " << step << " dot " << index;
            EXPECT_DOUBLE_EQ(rect.width(), index == step ? 22.0 : 7.0) << "step " << step << " dot " << index;
            // Steps already passed keep the jade of the current one; the width alone tells them
            // apart.
            const QColor expected = index <= step ? jade : qColor(palette.dotUpcoming);
            EXPECT_TRUE(colorNear(image.pixelColor(static_cast<int>(slotCentre), 3), expected))
                << "step " << step << " dot " << index;
        }
        // The pill's ends are filled; beside a circle the slot is empty.
        EXPECT_TRUE(colorNear(image.pixelColor(step * 26 + 19, 3), jade)) << "step " << step;
        // Any dot but the current one will do. A circle 7 wide covers 7.5 to 14.5 of its slot and
        // the pill covers 0 to 22, so offset 19 is painted in the pill and clear beside a circle.
        const int other = step == 0 ? 1 : 0;
        EXPECT_LT(image.pixelColor(other * 26 + 19, 3).alpha(), 30) << "step " << step;
        // The index counts from 0 and the spoken step from 1: index 2 reads "Step 3 of 8".
        EXPECT_EQ(dots.accessibleName().toStdString(), "Step " + std::to_string(step + 1) + " of 8");
    }
}

TEST_F(OnboardingKitViewTest, DotsAreOneStaticTextElement) {
    // No current step means that all are done: no dot is a pill, and the name says so in place of
    // a step number.
    OnboardingProgressDotsView dots(8, std::nullopt, OnboardingPalette::dark(), true);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&dots);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), "All 8 steps complete");
    for (int index = 0; index < 8; ++index) EXPECT_DOUBLE_EQ(dots.dotRect(index).width(), 7.0);
}

TEST_F(OnboardingKitViewTest, DotsMoveWithTheSelectionSpringUnlessMotionIsReduced) {
    const auto& palette = OnboardingPalette::light();
    OnboardingProgressDotsView moving(8, 2, palette, false);
    moving.resize(moving.sizeHint());
    moving.setCurrent(3);
    // The name changes at once, before the dots have arrived.
    EXPECT_EQ(moving.accessibleName(), "Step 4 of 8");
    // Read straight after setCurrent, with no events processed in between, so the old pill must
    // still be wider than a circle and the new one not yet full.
    EXPECT_LT(moving.dotRect(3).width(), 22.0) << "still on its way";
    EXPECT_GT(moving.dotRect(2).width(), 7.0);
    // The comparison is exact: the movement has to end on 22 itself and not merely close to it,
    // and the dot it left must be back at 7 by the same moment.
    ASSERT_TRUE(waitFor([&] { return moving.dotRect(3).width() == 22.0; }));
    EXPECT_DOUBLE_EQ(moving.dotRect(2).width(), 7.0);

    // A second move while the first is on its way starts where the dots are drawn, with no jump.
    moving.setCurrent(4);
    // Past 12 on the way from 7 to 22, dot 4 is clearly moving but not there yet, so the next
    // setCurrent interrupts a movement that is under way.
    ASSERT_TRUE(waitFor([&] { return moving.dotRect(4).width() > 12.0; }));
    const double midway = moving.dotRect(3).width();
    ASSERT_LT(midway, 22.0);
    moving.setCurrent(5);
    // Dot 3 is neither the start nor the goal of the move from 4 to 5, yet it must go on from its
    // drawn width. The tolerance of 1 allows for the little time that passes between the two
    // readings.
    EXPECT_NEAR(moving.dotRect(3).width(), midway, 1.0);
    ASSERT_TRUE(waitFor([&] { return moving.dotRect(5).width() == 22.0; }));
    // The interrupted dot still has to finish shrinking, though two moves have begun since it was
    // current.
    EXPECT_DOUBLE_EQ(moving.dotRect(3).width(), 7.0);
    EXPECT_DOUBLE_EQ(moving.dotRect(4).width(), 7.0);

    OnboardingProgressDotsView still(8, 2, palette, true);
    still.setCurrent(3);
    EXPECT_DOUBLE_EQ(still.dotRect(3).width(), 22.0);
    EXPECT_DOUBLE_EQ(still.dotRect(2).width(), 7.0);

    // With no dots, the sum of slots and gaps would be 0 * 22 + (0 - 1) * 4 = -4, so the empty row
    // needs its width held at 0.
    OnboardingProgressDotsView empty(0, std::nullopt, palette, true);
    EXPECT_EQ(empty.sizeHint().width(), 0);
}

TEST_F(OnboardingKitViewTest, KeycapsSpellTheDefaultPopupShortcut) {
    const auto& palette = OnboardingPalette::light();
    const auto shortcut = GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard);
    ASSERT_TRUE(shortcut);
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // The vector just points at the keycaps; the layout gives them to the row, which deletes them.
    std::vector<OnboardingKeycapView*> caps;
    for (const auto& symbol : OnboardingKeyboardStep::keycapSymbols(shortcut->displayText())) {
        caps.push_back(new OnboardingKeycapView(QString::fromStdString(symbol), palette, false));
        layout->addWidget(caps.back());
    }
    // A fatal check, since the lines below index the vector up to 2.
    ASSERT_EQ(caps.size(), 3u);
    EXPECT_EQ(caps[0]->symbol(), "Ctrl");
    EXPECT_EQ(caps[1]->symbol(), "Alt");
    EXPECT_EQ(caps[2]->symbol(), "V");
    for (auto* cap : caps) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(cap);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().invisible) << "keycaps are hidden from assistive technology";
        EXPECT_GE(cap->sizeHint().width(), 42);
        EXPECT_EQ(cap->sizeHint().height(), 46 + 3) << "the face and the edge below it";
    }
    EXPECT_EQ(caps[2]->sizeHint().width(), 42) << "a narrow symbol keeps the least width";
    // Measured with the keycap's own font, since another font would give the word another width.
    // The 16 is the least room for both sides together.
    const QFontMetricsF metrics(caps[0]->font());
    EXPECT_GE(caps[0]->sizeHint().width(), metrics.horizontalAdvance("Ctrl") + 16) << "a word keeps room at its sides";
    row.show();
    keepPicture(row, "onboarding-keycaps");
}

TEST_F(OnboardingKitViewTest, PressedKeycapSinksAndItsEdgeShrinks) {
    const auto& palette = OnboardingPalette::light();
    OnboardingKeycapView cap("V", palette, false);
    cap.resize(cap.sizeHint());
    const int x = cap.width() / 2;
    // Face and edge are the same size, the edge 3 lower. The face covers rows 0 to 45 and the edge
    // reaches row 48, so rows 46 to 48 show the edge alone.
    EXPECT_EQ(cap.faceRect(), QRectF(0, 0, 42, 46));
    EXPECT_EQ(cap.edgeRect(), QRectF(0, 3, 42, 46));
    QImage image = drawn(cap);
    EXPECT_TRUE(colorNear(image.pixelColor(x, 47), qColor(palette.keycapEdge))) << "3 of edge under the face";
    EXPECT_TRUE(colorNear(image.pixelColor(x, 0), qColor(palette.cardLine), 20)) << "the outline on top";
    EXPECT_TRUE(colorNear(image.pixelColor(6, 23), qColor(palette.card))) << "the face shows over the edge";

    // Pressing moves the face down by 2 while the edge stays: the face now covers rows 2 to 47 and
    // leaves just row 48 to the edge. Row 47, edge before, becomes the face's outline.
    cap.setPressed(true);
    EXPECT_EQ(cap.faceRect(), QRectF(0, 2, 42, 46));
    EXPECT_EQ(cap.edgeRect(), QRectF(0, 3, 42, 46));
    image = drawn(cap);
    EXPECT_LT(image.pixelColor(x, 0).alpha(), 30) << "sunk: nothing above the face";
    EXPECT_TRUE(colorNear(image.pixelColor(x, 48), qColor(palette.keycapEdge))) << "1 of edge under the face";
    EXPECT_TRUE(colorNear(image.pixelColor(x, 47), qColor(palette.cardLine), 20)) << "the outline moved down with the face";
}

TEST_F(OnboardingKitViewTest, CardFillsAndOutlinesItsContentWithoutPadding) {
    const auto& palette = OnboardingPalette::dark();
    auto* content = new QLabel("A card");
    // The margins belong to the label, so its geometry can still equal the card's whole rect. They
    // also keep its text off row 110, which lies in the bottom margin (104 to 119) where the
    // card's fill is checked.
    content->setContentsMargins(16, 16, 16, 16);
    OnboardingCard card(palette, content);
    card.resize(200, 120);
    // A hidden widget gets its resize event when it is shown, so the content's geometry is read
    // after this.
    card.show();
    EXPECT_EQ(content->geometry(), card.rect()) << "the card adds no padding";
    const QImage image = drawn(card);
    EXPECT_TRUE(colorNear(image.pixelColor(100, 110), qColor(palette.card)));
    EXPECT_TRUE(colorNear(image.pixelColor(100, 0), qColor(palette.cardLine), 20)) << "a 1-point border inside";
    EXPECT_LT(image.pixelColor(1, 1).alpha(), 30) << "the rounded corner is not painted";
}

// The illustration stands centred in a frame 132 high (or as high as its box) with the content 16
// below. What an illustration draws below its box (a shadow) takes no room and lies behind the
// content. Tight, the frame holds only the box and the gaps, the content's own too, are halved.
TEST_F(OnboardingKitViewTest, ScaffoldPlacesTheIllustrationAboveTheContent) {
    struct Case {
        const char* what;
        // The full height of the widget, including the part drawn below its box.
        int illustrationHeight;
        int drawnBelow;
        bool compact;
        // The box is illustrationHeight less drawnBelow. The frame is the larger of 132 and the
        // box, or the box itself when compact: 200 - 40 = 160 in both cases with a shadow.
        int frameHeight;
        int contentGap;  // between the content's two lines
    };
    const std::vector<Case> cases = {
        {"a small picture in the 132 frame", 100, 0, false, 132, 8},
        {"a picture taller than the frame", 200, 0, false, 200, 8},
        {"a shadow below takes no room", 200, 40, false, 160, 8},
        {"tight, the frame holds the box", 100, 0, true, 100, 4},
        {"tight, with a shadow below", 200, 40, true, 160, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* illustration = new QWidget;
        illustration->setFixedSize(100, c.illustrationHeight);
        setOnboardingDrawnBelow(illustration, c.drawnBelow);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        // The content's own spacing, which compact has to halve to 4.
        column->setSpacing(8);
        auto* first = new QLabel("Title", content);
        auto* second = new QLabel("Body", content);
        column->addWidget(first);
        column->addWidget(second);
        OnboardingScreenScaffold scaffold(illustration, content);
        scaffold.setCompact(c.compact);
        scaffold.resize(520, 480);
        scaffold.show();
        // Lets the layouts settle before positions are read.
        QApplication::processEvents();
        auto* frame = scaffold.findChild<QWidget*>("onboarding.scaffold.illustration-frame");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->geometry(), QRect(0, 0, 520, c.frameHeight));
        EXPECT_EQ(illustration->geometry().center().x(), frame->geometry().center().x()) << "centred";
        const int box = c.illustrationHeight - c.drawnBelow;
        // A box of 100 in the 132 frame starts at (132 - 100) / 2 = 16. With a shadow, 160 in 160
        // starts at 0, and the lowest 40 of the widget hang out below the frame.
        EXPECT_EQ(illustration->y(), (c.frameHeight - box) / 2) << "its box is centred in the frame";
        EXPECT_EQ(illustration->height(), c.illustrationHeight) << "it keeps the room to draw its shadow";
        const int gap = c.compact ? 8 : 16;
        EXPECT_EQ(content->mapTo(&scaffold, QPoint(0, 0)).y(), c.frameHeight + gap);
        // QRect::bottom() is the last row inside the rect, one less than top plus height, so the
        // extra 1 is taken off to get the empty rows between the lines.
        EXPECT_EQ(second->y() - first->geometry().bottom() - 1, c.contentGap);
        EXPECT_NEAR(content->geometry().center().x(), 260, 1);
        if (c.drawnBelow > 0) {
            // Where the shadow falls under the content, the content is on top and takes the clicks.
            const QPoint underShadow(260, illustration->geometry().bottom() - 2);
            // Makes sure the two really overlap here, or the next check would show nothing: the
            // illustration ends at row 199 and the point is at 197, while the content starts at
            // 176, or at 168 when compact.
            ASSERT_TRUE(content->geometry().contains(underShadow));
            // childAt gives the topmost, deepest widget at the point, which may be one of the
            // labels and not the content itself.
            QWidget* top = scaffold.childAt(underShadow);
            EXPECT_TRUE(top == content || content->isAncestorOf(top));
        }
    }
    // Back from tight, the design's sizes return.
    auto* illustration = new QWidget;
    illustration->setFixedSize(100, 100);
    auto* content = new QLabel("Content");
    OnboardingScreenScaffold scaffold(illustration, content);
    // Switched on and off before the first show, so a gap or frame left over from compact would
    // shift the content from 148.
    scaffold.setCompact(true);
    scaffold.setCompact(false);
    scaffold.resize(520, 480);
    scaffold.show();
    QApplication::processEvents();
    EXPECT_EQ(content->mapTo(&scaffold, QPoint(0, 0)).y(), 132 + 16);
}

TEST_F(OnboardingKitViewTest, CardShadowFallsBelowTheCardBySchemeAlike) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget window;
        window.resize(400, 300);
        const auto palette = OnboardingPalette::current(scheme, ColorSchemeContrast::standard);
        auto* card = new OnboardingCard(palette, nullptr, &window);
        card->setGeometry(100, 80, 200, 120);
        auto* shadow = new OnboardingCardShadowView(card, palette, scheme);
        window.show();
        EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
        EXPECT_GT(shadow->geometry().bottom(), card->geometry().bottom() + 10) << "it falls below";
        const QImage& image = shadow->shadowImage();
        // The image starts at the shadow's top left corner, so the card's position is turned into
        // image coordinates before pixels are read.
        const QPoint cardInShadow = card->geometry().topLeft() - shadow->geometry().topLeft();
        const int midX = cardInShadow.x() + 100;
        // Both samples lie 4 outside the card at the middle of its width, one under its bottom
        // edge and one over its top, so the shadow's downward offset is what makes them differ.
        const int below = cardInShadow.y() + 120 + 4;
        const int above = cardInShadow.y() - 4;
        EXPECT_GT(image.pixelColor(midX, below).alpha(), image.pixelColor(midX, above).alpha())
            << "straight down: darker below than above";
        // Row 60 is half the card's height, away from the corners. Column 0 must have faded out,
        // or the shadow would end in a visible line.
        EXPECT_LE(image.pixelColor(0, cardInShadow.y() + 60).alpha(), 1) << "faded out at the overlay's side";
        EXPECT_GT(image.pixelColor(cardInShadow.x() - 2, cardInShadow.y() + 60).alpha(), 0) << "beside the card";
        // Dark: black; light: the ink green's hue (more green than red).
        const QColor tint = image.pixelColor(midX, below);
        if (scheme == ColorScheme::dark) {
            EXPECT_EQ(tint.red(), 0);
            EXPECT_EQ(tint.green(), 0);
        } else {
            EXPECT_GT(tint.green(), tint.red());
        }
        // The shadow lies under the card: the card's middle still shows the card.
        EXPECT_TRUE(colorNear(drawn(window).pixelColor(200, 140), qColor(palette.card)));
        keepPicture(window, scheme == ColorScheme::dark ? "onboarding-card-dark" : "onboarding-card-light");
    }
}

TEST_F(OnboardingKitViewTest, IncreasedContrastCastsTheSameShadow) {
    QWidget window;
    window.resize(300, 200);
    auto* card = new OnboardingCard(OnboardingPalette::light(), nullptr, &window);
    card->setGeometry(50, 40, 200, 100);
    auto* shadow = new OnboardingCardShadowView(card, OnboardingPalette::light(), ColorScheme::light);
    // Kept from before the appearance changes, to compare with afterwards. First the palette alone
    // changes and the scheme stays light, so the picture must be equal pixel for pixel.
    const QImage standard = shadow->shadowImage().copy();
    shadow->setAppearance(OnboardingPalette::lightIncreased(), ColorScheme::light);
    EXPECT_EQ(shadow->shadowImage(), standard);
    shadow->setAppearance(OnboardingPalette::dark(), ColorScheme::dark);
    EXPECT_NE(shadow->shadowImage().size(), QSize()) ;
    EXPECT_NE(shadow->shadowImage(), standard) << "the scheme swaps the shadows";
}

TEST_F(OnboardingKitViewTest, BackdropIsTheCanvasGradientWithTheWashOnWelcome) {
    const auto& palette = OnboardingPalette::light();
    OnboardingWarmBackgroundView backdrop(palette, false);
    backdrop.resize(520, 480);
    QImage plain = drawn(backdrop);
    EXPECT_TRUE(colorNear(plain.pixelColor(260, 0), qColor(palette.canvasTop)));
    EXPECT_TRUE(colorNear(plain.pixelColor(260, 479), qColor(palette.canvasBottom)));
    // Two ends of one row are compared with each other, not with a palette colour, so a sideways
    // tint would show.
    EXPECT_EQ(plain.pixelColor(0, 100), plain.pixelColor(519, 100)) << "only vertical";

    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&backdrop)->state().invisible);

    backdrop.setShowWelcomeWash(true);
    QImage washed = drawn(backdrop);
    // The model gives the expected colour for a point without drawing, so the widget's painting is
    // checked against the same rule it should follow.
    const auto model = OnboardingWarmBackground::of(palette, true, 520, 480);
    // The points take in the centre of the wash at (260, 0), two places within it, the corner
    // exactly 260 away, and one well beyond its reach.
    for (const QPoint p : {QPoint(260, 0), QPoint(260, 100), QPoint(100, 50), QPoint(0, 0), QPoint(260, 400)}) {
        EXPECT_TRUE(colorNear(washed.pixelColor(p), qColor(model.colorAt(p.x(), p.y())), 2)) << p.x() << "," << p.y();
    }
    EXPECT_NE(washed.pixelColor(260, 0), plain.pixelColor(260, 0)) << "tinted at the top centre";
    EXPECT_EQ(washed.pixelColor(260, 300), plain.pixelColor(260, 300)) << "untouched beyond 260";
}

} // namespace
} // namespace velmora::testing
