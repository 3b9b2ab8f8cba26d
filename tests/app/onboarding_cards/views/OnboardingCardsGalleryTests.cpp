/*
 * Lays out the onboarding step screens in a fixed window and measures whether anything is cut off,
 * then checks that a palette change reaches the parts of a screen that already exists. Both tests
 * prepare a flow rig first and open it next, because the screen is built on the model that opening
 * returns. The gallery test then puts the screen into a StepFrame, shows it, lets Qt finish the
 * layout, and only after that reads geometry and keeps pictures. The recolouring test needs no
 * window and works on a screen that is not shown.
 */
#include "OnboardingCardsViewRig.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingFinishScreen.hpp"
#include "app/onboarding/views/OnboardingSharingScreen.hpp"
#include "app/onboarding/views/OnboardingSyncScreen.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustScreen.hpp"
#include "tests/support/QtScreenSettles.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>

#include <cstdlib>
#include <functional>

namespace velmora::testing {
namespace {

class OnboardingCardsGalleryTest : public OnboardingLookViewTest {};

// A step screen where the first-run window puts it: on the backdrop, 24 below the top and 36 in
// from either side of the 520 × 480 window, above the dots and the navigation bar (about 75).
struct StepFrame {
    // This comes to 448 wide and 381 high. The width is the limit the gallery test measures
    // against, while content taller than 381 scrolls.
    static constexpr int areaWidth = 520 - 2 * 36;
    static constexpr int areaHeight = 480 - 24 - 75;
    // Held by value and the Qt parent of the backdrop and the scroll area, so destroying the frame
    // deletes both, along with the screen handed to place().
    QWidget window;
    QScrollArea* scroll;

    StepFrame(ColorScheme scheme, ColorSchemeContrast contrast, bool reduceMotion) {
        DesignStyle::setEnvironmentValue(&window, DesignStyle::Keys::colorScheme,
                                         QString::fromUtf8(rawValue(scheme).data()));
        DesignStyle::setEnvironmentValue(&window, DesignStyle::Keys::contrast,
                                         contrast == ColorSchemeContrast::increased ? "increased" : "standard");
        OnboardingViewSupport::setReduceMotion(&window, reduceMotion);
        window.setFixedSize(520, 480);
        // The palette is looked up from the window, so the environment values above have to be set
        // first. The backdrop is also created before the scroll area because Qt stacks later
        // siblings on top; the other way round it would cover the screen.
        auto* backdrop = new OnboardingWarmBackgroundView(OnboardingViewSupport::paletteOf(&window), false, &window);
        backdrop->setGeometry(window.rect());
        scroll = new QScrollArea(&window);
        scroll->setGeometry(36, 24, areaWidth, areaHeight);
        scroll->setFrameShape(QFrame::NoFrame);
        // The screen follows the viewport's width but may become taller than it. The scroll bars
        // are switched off below, so they take no space and the viewport keeps the full 448.
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
    }
    void place(QWidget* screen) {
        scroll->setWidget(screen);
        // QScrollArea::setWidget takes ownership of the screen and turns its background filling
        // on, so this has to come after that call, or the screen would paint over the backdrop.
        screen->setAutoFillBackground(false);
    }
};

struct GalleryAppearance {
    const char* name;
    ColorScheme scheme;
    ColorSchemeContrast contrast;
};

// The step as a user meets it: the sharing step asks both questions, sync offers an account,
// and the finish step has a sync choice to announce and a login item awaiting approval.
void prepareForGallery(OnboardingFlowRig& flow, OnboardingStep step) {
    // Both tests call this before flow.open(), so the model starts out with these values.
    flow.options.initialStep = step;
    flow.options.offersUsage = true;
    flow.options.offersCrashReports = true;
    flow.options.syncChoice = OnboardingSyncChoice::velmoraAccount;
    // The status is set both for now and for after an enable, so the item still awaits approval if
    // opening the finish step enables it.
    flow.login.current = LaunchAtLoginManaging::Status::requiresApproval;
    flow.login.afterEnable = LaunchAtLoginManaging::Status::requiresApproval;
}

TEST_F(OnboardingCardsGalleryTest, EveryScreenFitsTheStepAreaInEachAppearance) {
    // Four appearances, two motion settings and four screens make 32 rounds. The names go into
    // failure messages and picture names, so they have to stay distinct.
    const GalleryAppearance appearances[] = {
        {"light", ColorScheme::light, ColorSchemeContrast::standard},
        {"dark", ColorScheme::dark, ColorSchemeContrast::standard},
        {"light-increased", ColorScheme::light, ColorSchemeContrast::increased},
        {"dark-increased", ColorScheme::dark, ColorSchemeContrast::increased},
    };
    using Make = std::function<OnboardingStepScreen*(OnboardingFlowModel&, const OnboardingPalette&, QWidget*)>;
    const std::vector<std::tuple<const char*, OnboardingStep, Make>> screens = {
        {"trust", OnboardingStep::trust,
         [](auto& m, const auto& p, QWidget* w) { return new OnboardingTrustScreen(m, p, w); }},
        {"sharing", OnboardingStep::sharing,
         [](auto& m, const auto& p, QWidget* w) { return new OnboardingSharingScreen(m, p, w); }},
        {"sync", OnboardingStep::sync,
         [](auto& m, const auto& p, QWidget* w) { return new OnboardingSyncScreen(m, p, w); }},
        {"finish", OnboardingStep::finish,
         [](auto& m, const auto& p, QWidget* w) { return new OnboardingFinishScreen(m, p, w); }},
    };
    for (const auto& appearance : appearances) {
        for (bool reduceMotion : {false, true}) {
            for (const auto& [name, step, make] : screens) {
                // A fresh rig keeps one round's choices out of the next. It is declared before the
                // frame, so the frame and its screen are destroyed while the model they were built
                // on still exists.
                OnboardingFlowRig flow;
                prepareForGallery(flow, step);
                flow.options.reduceMotion = reduceMotion;
                auto& model = flow.open();
                StepFrame frame(appearance.scheme, appearance.contrast, reduceMotion);
                const OnboardingPalette palette = OnboardingViewSupport::paletteOf(&frame.window);
                // Confirms that the values set on the window resolve to the intended appearance;
                // otherwise the round would measure and picture the wrong one.
                EXPECT_EQ(palette, OnboardingPalette::current(appearance.scheme, appearance.contrast));
                // No parent is passed, because place() hands the screen to the scroll area.
                OnboardingStepScreen* screen = make(model, palette, nullptr);
                frame.place(screen);
                // The callback keeps a bare pointer to the screen, so it may only run while the
                // frame is alive.
                model.setChangeObserver([screen] { screen->refresh(); });
                showActive(frame.window);
                // Handles pending layout events, so that the sizes read below are the final ones.
                QApplication::processEvents();
                const std::string where = std::string(name) + " " + appearance.name + (reduceMotion ? " still" : "");
                // Nothing is wider than the step area, so nothing is cut off at the sides.
                EXPECT_LE(screen->minimumSizeHint().width(), StepFrame::areaWidth) << where;
                for (auto* child : screen->findChildren<QWidget*>()) {
                    if (!child->isVisible()) continue;
                    // A child's own position is relative to its direct parent, so nested children
                    // are mapped to the screen before they are compared.
                    const QRect inArea(child->mapTo(screen, QPoint(0, 0)), child->size());
                    // Four pixels of overhang are allowed on either side. QRect::right() is left +
                    // width - 1, so a child filling the area ends at 447, and the last accepted
                    // right edge is 452.
                    EXPECT_GE(inArea.left(), -4) << where << " " << child->objectName().toStdString();
                    EXPECT_LE(inArea.right(), StepFrame::areaWidth + 4)
                        << where << " " << child->metaObject()->className() << " "
                        << child->objectName().toStdString();
                }
                // Every wrapped text has the height its lines need at its width: none is cut off.
                for (auto* label : screen->findChildren<QLabel*>()) {
                    if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty()) continue;
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << where << " \"" << label->text().left(30).toStdString() << "\"";
                }
                // Every focus ring lies inside the widget that holds it, so no side of it is cut off.
                for (auto* ring : screen->findChildren<OnboardingFocusRingView*>()) {
                    if (!ring->target() || !ring->target()->isVisible()) continue;
                    // Both rectangles are in the parent's coordinates. Qt clips a child to its
                    // parent, so a ring reaching past this rectangle would lose a side.
                    EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry()))
                        << where << " ring of " << ring->target()->objectName().toStdString();
                }
                // For example, "onboarding-cards-sync-dark-increased-still" for the sync screen
                // with increased contrast and reduced motion.
                const QString picture = QString("onboarding-cards-%1-%2%3")
                                            .arg(name, appearance.name, reduceMotion ? "-still" : "");
                keepPicture(frame.window, picture);
                // The whole screen, also what the step area scrolls to.
                keepPicture(*screen, picture + "-whole");
                // This grab copies pixels from the desktop itself, so it runs only on the xcb
                // platform and with an output directory set. The window has to be visible and its
                // region has to stop changing first, or the picture could catch a half-drawn
                // state.
                if (std::getenv("VELMORA_SCREENSHOT_DIR") && QGuiApplication::platformName() == "xcb") {
                    waitFor([&] { return frame.window.isVisible(); }, 500);
                    const QPoint at = frame.window.mapToGlobal(QPoint(0, 0));
                    EXPECT_TRUE(pumpQtEventsUntilTheScreenSettles(QRect(at, QSize(520, 480)))) << where;
                    frame.window.screen()
                        ->grabWindow(0, at.x(), at.y(), 520, 480)
                        .save(QString::fromUtf8(std::getenv("VELMORA_SCREENSHOT_DIR")) + "/" + picture + "-screen.png");
                }
            }
        }
    }
}

TEST_F(OnboardingCardsGalleryTest, AnAppearanceChangeRecoloursEveryPartOfTheScreens) {
    using Make = std::function<OnboardingStepScreen*(OnboardingFlowModel&, const OnboardingPalette&)>;
    const std::vector<std::tuple<const char*, OnboardingStep, Make>> screens = {
        {"trust", OnboardingStep::trust, [](auto& m, const auto& p) { return new OnboardingTrustScreen(m, p); }},
        {"sharing", OnboardingStep::sharing, [](auto& m, const auto& p) { return new OnboardingSharingScreen(m, p); }},
        {"sync", OnboardingStep::sync, [](auto& m, const auto& p) { return new OnboardingSyncScreen(m, p); }},
        {"finish", OnboardingStep::finish, [](auto& m, const auto& p) { return new OnboardingFinishScreen(m, p); }},
    };
    const OnboardingPalette& dark = OnboardingPalette::dark();
    for (const auto& [name, step, make] : screens) {
        OnboardingFlowRig flow;
        prepareForGallery(flow, step);
        auto& model = flow.open();
        // Built light and without a parent, so the unique_ptr owns it. Being declared after the
        // rig, it is destroyed before the model it uses.
        std::unique_ptr<OnboardingStepScreen> screen(make(model, OnboardingPalette::light()));
        screen->setOnboardingPalette(dark);
        for (auto* card : screen->findChildren<OnboardingCard*>()) EXPECT_EQ(card->onboardingPalette(), dark) << name;
        for (auto* button : screen->findChildren<OnboardingPressableButton*>()) {
            EXPECT_EQ(button->onboardingPalette(), dark) << name << " " << button->objectName().toStdString();
        }
        auto* title = screen->findChild<QLabel*>(onboardingTitleObjectName);
        // The title is dereferenced next, so a missing one ends the whole test here, including the
        // screens still to come.
        ASSERT_NE(title, nullptr) << name;
        EXPECT_TRUE(colorNear(title->palette().color(QPalette::WindowText), OnboardingViewSupport::qColor(dark.heading)))
            << name;
        if (auto* finish = dynamic_cast<OnboardingFinishScreen*>(screen.get())) {
            VLSwitch* toggle = finish->launchAtLoginSwitch();
            // The screen was never shown, so no layout has sized the switch; it gets its natural
            // size before a pixel is sampled.
            toggle->resize(toggle->sizeHint());
            // The accent is expected on the track of a switch that is on. It is on here because
            // prepareForGallery leaves the login item awaiting approval, which counts as on.
            ASSERT_TRUE(toggle->isChecked());
            EXPECT_TRUE(colorNear(pixel(*toggle, 6, toggle->height() / 2), OnboardingViewSupport::qColor(dark.accent), 4));
        }
    }
}

} // namespace
} // namespace velmora::testing
