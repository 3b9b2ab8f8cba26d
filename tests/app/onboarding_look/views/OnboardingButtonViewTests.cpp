/*
 * Exercises the onboarding buttons as real Qt widgets: their size, their colours at rest, hovered
 * and pressed, the press animation, the shortcuts, and the focus ring that sits beside each button
 * in its parent. Mouse input is sent as synthetic events straight to a button, and shortcuts go to
 * the window. Results are read from the widget's getters, from click counters or from rendered
 * pixels. Animated values are awaited with `waitFor`, whereas under reduce motion they are read
 * right after the event. The tests of shortcuts and of `hasFocus` first make the window active.
 */
#include "OnboardingLookViewSupport.hpp"

#include "app/onboarding/views/OnboardingComponents.hpp"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QCoreApplication>

#include <cmath>
#include <memory>

namespace velmora::testing {
namespace {

using OnboardingViewSupport::qColor;

// Presses the left button at the centre. Of the two button arguments the first is the one that
// caused the event and the second is the set held after it, so a press passes left twice.
// `sendEvent` returns only when the widget has handled the event, and it skips hit testing, so a
// ring lying in front cannot intercept it.
void sendPress(QWidget& button) {
    const QPointF centre = QRectF(button.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
}

// The held set is empty here because Qt reports the state after the release. Sent after
// `sendPress` at the same point, it completes the click that the counters record.
void sendRelease(QWidget& button) {
    const QPointF centre = QRectF(button.rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
}

// Delivers the hover directly, so the result does not depend on where the real pointer is. No
// helper sends the matching leave, so later presses in the same test meet a button that is still
// hovered.
void sendEnter(QWidget& button) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&button, &enter);
}

// A window holding the three buttons in a row, with counters of their actions.
struct ButtonRow {
    QWidget window;
    int primaryClicks = 0;
    int ghostClicks = 0;
    int textClicks = 0;
    // These pointers do not own the buttons: adding them to the layout makes them children of
    // `window`, which deletes them.
    OnboardingPrimaryButton* primary;
    OnboardingGhostButton* ghost;
    OnboardingTextButton* text;

    explicit ButtonRow(const OnboardingPalette& palette) {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        // The actions capture `this`, so the row must stay where it was built. Its `QWidget`
        // member, which can be neither copied nor moved, guarantees that.
        primary = new OnboardingPrimaryButton("Continue", palette, [this] { ++primaryClicks; });
        ghost = new OnboardingGhostButton("Back", palette, [this] { ++ghostClicks; });
        text = new OnboardingTextButton("Skip for now", palette, [this] { ++textClicks; });
        layout->addWidget(ghost);
        layout->addWidget(text);
        layout->addWidget(primary);
        window.resize(window.sizeHint());
    }
};

class OnboardingButtonViewTest : public OnboardingLookViewTest {};

TEST_F(OnboardingButtonViewTest, SizesAreTheLabelAndItsPadding) {
    ButtonRow row(OnboardingPalette::light());
    const struct {
        OnboardingButton* button;
        double padH;
        double padV;
    } cases[] = {{row.primary, 20, 8}, {row.ghost, 16, 8}, {row.text, 0, 0}};
    for (const auto& c : cases) {
        const QFontMetricsF metrics(c.button->font());
        // Text width and line height are rounded up before the padding is added on both sides. For
        // the primary button a text 61.3 wide gives 62 + 2 × 20 = 102.
        EXPECT_EQ(c.button->sizeHint().width(),
                  std::lround(std::ceil(metrics.horizontalAdvance(c.button->text())) + 2 * c.padH))
            << c.button->text().toStdString();
        EXPECT_EQ(c.button->sizeHint().height(), std::lround(std::ceil(metrics.height()) + 2 * c.padV))
            << c.button->text().toStdString();
    }
    // The label fonts: 15 semibold, 14 semibold, 13 medium (the desktop's 13 is the body size here).
    EXPECT_DOUBLE_EQ(row.primary->font().pointSizeF(), 15);
    EXPECT_EQ(row.primary->font().weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(row.ghost->font().pointSizeF(), 14);
    EXPECT_DOUBLE_EQ(row.text->font().pointSizeF(), 13);
    EXPECT_EQ(row.text->font().weight(), QFont::Medium);
    EXPECT_EQ(row.primary->accessibleName(), "Continue");
}

TEST_F(OnboardingButtonViewTest, RestingLookDrawsTheSurfaceAndLabel) {
    const auto& palette = OnboardingPalette::light();
    ButtonRow row(palette);
    row.window.show();
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(palette.btnFill)));
    EXPECT_TRUE(colorNear(row.primary->currentLabelColor(), qColor(palette.btnLabel)));
    EXPECT_TRUE(colorNear(row.ghost->currentFill(), qColor(palette.card)));
    EXPECT_TRUE(colorNear(row.ghost->currentStroke(), qColor(palette.brandBorder)));
    // An invalid `QColor` stands for no surface at all, the counterpart of the empty optional in
    // the press style.
    EXPECT_FALSE(row.text->currentFill().isValid()) << "the text button has no surface";
    EXPECT_TRUE(colorNear(row.text->currentLabelColor(), qColor(palette.muted)));

    // On screen: the middle of the primary capsule's left end is the fill; its corner is outside it.
    const int h = row.primary->height();
    // For a height of 34 this samples (17, 13): inside the rounded end, and left of the label,
    // which starts after 20 of padding.
    EXPECT_TRUE(colorNear(pixel(*row.primary, h / 2, h / 2 - 4), qColor(palette.btnFill)));
    EXPECT_LT(pixel(*row.primary, 0, 0).alpha(), 128) << "the capsule's corner is not painted";
    keepPicture(row.window, "onboarding-buttons-light");
}

// With reduce motion the press neither scales nor animates: the pressed colour is there at once.
TEST_F(OnboardingButtonViewTest, ReduceMotionPressesWithoutScaleOrAnimation) {
    const auto& palette = OnboardingPalette::dark();
    ButtonRow row(palette);
    // Set on the window and not on each button, so the test also needs the buttons to find the
    // setting through their parent.
    OnboardingViewSupport::setReduceMotion(&row.window, true);
    row.window.show();

    sendEnter(*row.primary);
    EXPECT_TRUE(row.primary->isHovering());
    // Read with no wait: a running animation would still be close to `btnFill` here.
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(palette.btnHover)));
    sendPress(*row.primary);
    // The button is still hovered, so this also shows the pressed colour winning over the hover
    // colour.
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(palette.btnPressed)));
    EXPECT_DOUBLE_EQ(row.primary->currentScale(), 1.0);

    sendEnter(*row.text);
    EXPECT_TRUE(colorNear(row.text->currentLabelColor(), qColor(palette.accent)));
    sendEnter(*row.ghost);
    EXPECT_TRUE(colorNear(row.ghost->currentStroke(), qColor(palette.accent)));
    sendPress(*row.ghost);
    EXPECT_TRUE(colorNear(row.ghost->currentFill(), qColor(palette.chipFill)));
    sendRelease(*row.ghost);
    EXPECT_TRUE(colorNear(row.ghost->currentFill(), qColor(palette.card)));
    EXPECT_EQ(row.ghostClicks, 1);
}

// Without it the press eases to 0.97 over 0.12 s and back on release, and the colour follows.
TEST_F(OnboardingButtonViewTest, PressAnimatesTheScaleDownAndBack) {
    const auto& palette = OnboardingPalette::light();
    ButtonRow row(palette);
    row.window.show();
    sendPress(*row.primary);
    // No event loop turn has passed since the press, so the animation can hardly have begun.
    EXPECT_GT(row.primary->currentScale(), 0.97) << "not there at once";
    // Reaching 0.97 by interpolation may leave a rounding error, hence the small tolerance; the
    // way back must end at exactly 1.0.
    ASSERT_TRUE(waitFor([&] { return std::fabs(row.primary->currentScale() - 0.97) < 1e-6; }));
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(palette.btnPressed)));
    sendRelease(*row.primary);
    ASSERT_TRUE(waitFor([&] { return row.primary->currentScale() == 1.0; }));
    // `btnFill` and not `btnHover`, since this test never sends an enter.
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(palette.btnFill)));
    EXPECT_EQ(row.primaryClicks, 1);
}

TEST_F(OnboardingButtonViewTest, ReturnPressesThePrimaryAndCtrlBracketTheGhost) {
    ButtonRow row(OnboardingPalette::light());
    showActive(row.window);
    // Qt delivers shortcuts to the active window, so a failed activation stops the test here
    // instead of showing up as missing clicks.
    ASSERT_TRUE(row.window.isActiveWindow());

    EXPECT_TRUE(pressShortcut(row.window, Qt::Key_Return));
    EXPECT_EQ(row.primaryClicks, 1);
    EXPECT_TRUE(pressShortcut(row.window, Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_EQ(row.ghostClicks, 1);
    EXPECT_EQ(row.textClicks, 0) << "the text button has no shortcut";

    // Off screen, a button's shortcut is gone.
    row.primary->hide();
    // False means that nothing took the key: Qt disables the shortcuts of a hidden widget, and
    // neither remaining button takes over Return.
    EXPECT_FALSE(pressShortcut(row.window, Qt::Key_Return));
    EXPECT_EQ(row.primaryClicks, 1);
}

TEST_F(OnboardingButtonViewTest, FocusRingShowsOnKeyboardFocusAndNeverTakesClicks) {
    const auto& palette = OnboardingPalette::light();
    ButtonRow row(palette);
    showActive(row.window);
    OnboardingFocusRingView* ring = row.primary->focusRing();
    ASSERT_NE(ring, nullptr);

    // Present around the button, 4 larger on every side, but invisible.
    EXPECT_EQ(ring->parentWidget(), &row.window);
    // The ring is a sibling of the button, because a child would be clipped to the button's
    // rectangle and the 4 units outside it would be lost. Both geometries are therefore in the
    // window's coordinates and can be compared directly.
    EXPECT_EQ(ring->geometry(), row.primary->geometry().adjusted(-4, -4, 4, 4));
    EXPECT_TRUE(ring->isVisible());
    // The ring widget stays shown, and its opacity alone tells whether the button has keyboard
    // focus.
    EXPECT_EQ(ring->ringOpacity(), 0.0);

    // A click presses the button without taking the keyboard focus.
    EXPECT_EQ(row.window.childAt(row.primary->geometry().center()), row.primary);
    sendPress(*row.primary);
    sendRelease(*row.primary);
    EXPECT_FALSE(row.primary->hasFocus());
    EXPECT_EQ(row.primaryClicks, 1);

    // Tab reaches it, and the ring shows: 2 wide, its outer edge 4 outside the button.
    row.primary->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row.primary->hasFocus());
    EXPECT_EQ(ring->ringOpacity(), 1.0);
    const QImage image = drawn(*ring);
    const int middle = image.height() / 2;
    // Row 0 of the ring's image lies 4 outside the button, so a stroke 2 wide covers rows 0 and 1,
    // and row 3 must be almost clear. The wide colour tolerance leaves room for antialiasing at
    // the edge.
    EXPECT_TRUE(colorNear(image.pixelColor(image.width() / 2, 0), qColor(palette.focusRing), 40));
    EXPECT_LT(image.pixelColor(image.width() / 2, 3).alpha(), 40) << "the ring's inner edge lies 2 outside";
    EXPECT_GT(image.pixelColor(1, middle).alpha(), 100);
    // The ring is in front of the button yet the point under it still finds the button.
    EXPECT_EQ(row.window.childAt(row.primary->geometry().topLeft() + QPoint(row.primary->height() / 2, 1)),
              row.primary);

    row.text->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring->ringOpacity(), 0.0);
    EXPECT_EQ(row.text->focusRing()->ringOpacity(), 1.0);
    keepPicture(row.window, "onboarding-buttons-focused");

    // The ring follows its button.
    row.primary->move(row.primary->pos() + QPoint(5, 3));
    // Checked straight after the move: Qt carries only children along, so the ring has to track
    // its button itself, and it has to do so at once.
    EXPECT_EQ(ring->geometry(), row.primary->geometry().adjusted(-4, -4, 4, 4));
    row.primary->hide();
    EXPECT_FALSE(ring->isVisible());
}

TEST_F(OnboardingButtonViewTest, RingFindsItsButtonsLaterParent) {
    const auto& palette = OnboardingPalette::dark();
    // Created without a parent, so at this point no widget exists that could hold the ring as a
    // sibling. It can only be placed after `setParent`.
    auto button = std::make_unique<OnboardingPrimaryButton>("Continue", palette, nullptr);
    QWidget window;
    button->setParent(&window);
    button->move(20, 20);
    button->resize(button->sizeHint());
    window.resize(300, 100);
    window.show();
    // `window` has owned the button since `setParent`, so the smart pointer must let go; otherwise
    // the button would be deleted twice at the end of the test.
    auto* raw = button.release();
    EXPECT_EQ(raw->focusRing()->parentWidget(), &window);
    EXPECT_EQ(raw->focusRing()->geometry(), raw->geometry().adjusted(-4, -4, 4, 4));

    // The ring goes with its button.
    QPointer<OnboardingFocusRingView> ring = raw->focusRing();
    delete raw;
    // A widget removed with `deleteLater` goes only when its deferred delete event is handled. No
    // event loop runs here, so the queue is flushed by hand before the `QPointer` is checked for
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ring.isNull());
}

TEST_F(OnboardingButtonViewTest, PaletteChangeRedrawsInTheNewColours) {
    ButtonRow row(OnboardingPalette::light());
    row.window.show();
    const auto dark = OnboardingPalette::darkIncreased();
    row.primary->setOnboardingPalette(dark);
    // Read without waiting although reduce motion is off: a new palette applies at once and is not
    // eased in.
    EXPECT_TRUE(colorNear(row.primary->currentFill(), qColor(dark.btnFill)));
    const int h = row.primary->height();
    EXPECT_TRUE(colorNear(pixel(*row.primary, h / 2, h / 2 - 4), qColor(dark.btnFill)));
}

// An option row of a card: no surface of its own, content of its own, a rounded ring.
class OptionRowButton final : public OnboardingPressableButton {
public:
    OptionRowButton(const OnboardingPalette& palette, std::function<void()> action)
        : OnboardingPressableButton(palette, OnboardingPressStyle::Surface::none,
                                    OnboardingFocusRing::Shape::roundedRectangle, 10, std::move(action), nullptr) {
        resize(200, 48);
    }
    // Raised on each paint, to prove that the base class calls the override.
    int contentPaints = 0;

protected:
    // On the 200 by 48 row the red block covers x from 20 to 180 and y from 10 to 38 at rest. No
    // scale is applied here; the shrinking seen in the test below has to come from the caller.
    void paintContent(QPainter& painter, const QRectF& bounds) override {
        ++contentPaints;
        painter.fillRect(bounds.adjusted(20, 10, -20, -10), Qt::red);
    }
};

TEST_F(OnboardingButtonViewTest, OptionRowShrinksWithoutASurface) {
    const auto& palette = OnboardingPalette::light();
    int chosen = 0;
    QWidget window;
    auto* row = new OptionRowButton(palette, [&] { ++chosen; });
    row->setParent(&window);
    row->move(10, 10);
    window.resize(240, 80);
    window.show();
    EXPECT_FALSE(row->currentFill().isValid());
    EXPECT_FALSE(row->currentStroke().isValid());
    EXPECT_TRUE(colorNear(pixel(*row, 100, 24), QColor(Qt::red))) << "its own content";
    EXPECT_GT(row->contentPaints, 0);

    sendPress(*row);
    ASSERT_TRUE(waitFor([&] { return std::fabs(row->currentScale() - 0.97) < 1e-6; }));
    // Scaled by 0.97 about the centre at x = 100, the block's left edge moves from 20 to 100 − 80
    // × 0.97 = 22.4. Column 21, red at rest, is then clear.
    EXPECT_LT(pixel(*row, 21, 24).alpha(), 30) << "the content's edge moved in with the scale";
    sendRelease(*row);
    EXPECT_EQ(chosen, 1);

    row->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(row->focusRing()->ringOpacity(), 1.0);
    EXPECT_LT(drawn(*row->focusRing()).pixelColor(0, 0).alpha(), 30) << "a rounded ring leaves its corner";
    // The ring is 48 + 2 × 4 = 56 high, so row 28 is its middle, where the left side is straight
    // and reaches column 0.
    EXPECT_GT(drawn(*row->focusRing()).pixelColor(0, 28).alpha(), 100);
}

} // namespace
} // namespace velmora::testing
