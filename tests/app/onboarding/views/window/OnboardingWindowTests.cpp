#include "app/onboarding/OnboardingFlowRig.hpp"
#include "app/onboarding_look/views/OnboardingLookViewSupport.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingKeyboardScreen.hpp"
#include "app/onboarding/views/OnboardingPermissionScreen.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingWelcomeScreen.hpp"
#include "app/onboarding/views/OnboardingWindow.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"
#include "app/settings/views/ShortcutRecorderControl.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "app/settings/ShortcutRecorderModel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <gmock/gmock.h>

#include <QAccessible>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;

class OnboardingWindowTest : public ::testing::Test {
protected:
    // A usual desktop font (the kit's point sizes scale from it, 13 being the Mac's body size).
    static void SetUpTestSuite() {
        ensureTestApplication();
        QApplication::setFont(QFont(QApplication::font().family(), 10));
    }

    // A larger desktop font for one test, under which the smart-history step is taller than the
    // step area even laid out tight.
    struct LargerDesktopFont {
        QFont before = QApplication::font();
        LargerDesktopFont() { QApplication::setFont(QFont(before.family(), 12)); }
        ~LargerDesktopFont() { QApplication::setFont(before); }
    };

    // The window over the rig, shown and active; `reduceMotion` cuts between steps.
    OnboardingWindow& open(bool reduceMotion = true) {
        rig->options.reduceMotion = reduceMotion;
        rig->model = std::make_unique<OnboardingFlowModel>(rig->environment(), rig->options);
        window = std::make_unique<OnboardingWindow>(*rig->model, &rig->keys);
        showActive(*window);
        return *window;
    }
    void TearDown() override {
        window.reset();
        rig->model.reset();
    }
    // A new program run: fresh settings and no window.
    void startOver() {
        window.reset();
        rig = std::make_unique<OnboardingFlowRig>();
    }
    void pressReturn() {
        ASSERT_TRUE(pressShortcut(*window, Qt::Key_Return)) << "Return reached no shortcut";
        waitFor([&] { return !window->isTransitioning(); });
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Every text of the current screen shows all its lines, between the window's sides, and lies
    // in the step area or where the keyboard scrolls it to (a screen taller than the area scrolls;
    // it must not squeeze or cut its texts).
    void expectNothingClipped() const {
        auto* area = window->findChild<QScrollArea*>("onboarding.step-scroll");
        ASSERT_NE(area, nullptr);
        QScrollBar* bar = area->verticalScrollBar();
        for (auto* label : window->currentScreen()->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(window.get()) || label->text().isEmpty()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            const QRect inWindow(label->mapTo(window.get(), QPoint(0, 0)), label->size());
            EXPECT_GE(inWindow.left(), 0) << label->text().toStdString();
            EXPECT_LE(inWindow.right(), window->width()) << label->text().toStdString();
            const int bottom = label->mapTo(area->widget(), QPoint(0, label->height())).y();
            EXPECT_LE(bottom, area->viewport()->height() + bar->maximum())
                << label->text().toStdString() << " is out of the step area's reach";
        }
        // The end of a longer screen comes into view with the keyboard, and the start again after.
        if (bar->maximum() > 0) {
            sendKey(Qt::Key_PageDown);
            EXPECT_GT(bar->value(), 0) << "Page Down scrolls the step area";
            sendKey(Qt::Key_End);
            EXPECT_EQ(bar->value(), bar->maximum());
            sendKey(Qt::Key_Home);
            EXPECT_EQ(bar->value(), 0);
        }
    }
    // A key press at the focused widget, passed up to the window when the widget has no use for it.
    void sendKey(Qt::Key key) const {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focused() != nullptr ? focused() : window.get(), &press);
    }
    QString headingText() const {
        auto* heading = window->currentScreen()->findChild<QLabel*>(onboardingTitleObjectName);
        return heading ? heading->accessibleName() : QString();
    }

    std::unique_ptr<OnboardingFlowRig> rig = std::make_unique<OnboardingFlowRig>();
    std::unique_ptr<OnboardingWindow> window;
};

// A first run from the welcome step to the end with Return only: what the bar offers on every
// step, the title that takes the focus, and what is written.
TEST_F(OnboardingWindowTest, ReturnWalksAFirstRunThroughEveryStep) {
    rig->trusted = true;
    auto& w = open();
    EXPECT_EQ(w.windowTitle(), "Welcome to Velmora");
    EXPECT_EQ(w.size(), QSize(520, 480));
    EXPECT_FALSE(w.closeButtonEnabled());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    struct Expected {
        OnboardingStep step;
        bool back;
        QString quiet;  // empty: none
        QString primary;
        std::optional<int> dot;
    };
    const std::vector<Expected> road = {
        {OnboardingStep::welcome, false, "", "Take a quick tour", 0},
        {OnboardingStep::smartHistory, true, "Skip", "Continue", 1},
        {OnboardingStep::keyboard, true, "I'll try later", "Show me", 2},
        {OnboardingStep::keyboard, true, "I'll try later", "Lock it in", 2},
        {OnboardingStep::trust, true, "Skip", "Continue", 3},
        {OnboardingStep::sharing, true, "Skip", "Continue", 4},
        {OnboardingStep::sync, true, "Skip", "Continue", 5},
        {OnboardingStep::permission, true, "", "Continue", 6},
        {OnboardingStep::finish, true, "", "Start using Velmora", std::nullopt},
    };
    for (const auto& e : road) {
        SCOPED_TRACE(name(e.step));
        EXPECT_EQ(rig->model->step(), e.step);
        EXPECT_EQ(w.currentScreen(), w.screen(e.step));
        EXPECT_TRUE(w.currentScreen()->isVisible());
        EXPECT_EQ(w.backButton()->isVisible(), e.back);
        EXPECT_EQ(w.quietButton()->isVisible(), !e.quiet.isEmpty());
        if (!e.quiet.isEmpty()) {
            EXPECT_EQ(w.quietButton()->text(), e.quiet);
        }
        EXPECT_EQ(w.primaryButton()->text(), e.primary);
        EXPECT_EQ(w.primaryButton()->accessibleName(), e.primary);
        EXPECT_EQ(w.progressDots()->current(), e.dot);
        EXPECT_EQ(w.termsNotice()->isVisible(), e.step == OnboardingStep::welcome);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName(), onboardingTitleObjectName) << "the new step's title has the focus";
        EXPECT_TRUE(w.currentScreen()->isAncestorOf(focused()));
        QApplication::processEvents();
        expectNothingClipped();
        keepPicture(w, QStringLiteral("onboarding-") + QString::fromUtf8(name(e.step)));
        pressReturn();
        if (e.step == OnboardingStep::welcome) {
            EXPECT_TRUE(TermsAcceptance::hasAccepted(*rig->defaults));
            EXPECT_TRUE(w.closeButtonEnabled());
            EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
            EXPECT_TRUE(w.isVisible()) << "enabling the close button keeps the window on screen";
        }
    }
    EXPECT_THAT(rig->journal, ElementsAre("termsAccepted", "announce You opened your clipboard history.",
                                          "announce Your vault is open. Copy anything and it will land here.",
                                          "complete"));
    EXPECT_TRUE(rig->defaults->boolForKey("hasCompletedOnboarding"));
}

TEST_F(OnboardingWindowTest, BackGoesWithCtrlBracketAndTheQuietButtonRunsItsAction) {
    rig->defaults->set("hasCompletedOnboarding", DefaultsValue(true)); // a replay: Skip shows at once
    auto& w = open();
    EXPECT_TRUE(w.quietButton()->isVisible());
    EXPECT_EQ(w.quietButton()->text(), "Skip");
    pressReturn();
    pressReturn();
    ASSERT_EQ(rig->model->step(), OnboardingStep::keyboard);
    ASSERT_TRUE(pressShortcut(w, Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_EQ(rig->model->step(), OnboardingStep::smartHistory);
    EXPECT_EQ(w.currentScreen(), w.screen(OnboardingStep::smartHistory));
    w.quietButton()->click();
    EXPECT_THAT(rig->journal, ElementsAre("termsAccepted", "complete"));
}

TEST_F(OnboardingWindowTest, TheUserCannotCloseTheWindowBeforeTheTermsAreAccepted) {
    auto& w = open();
    int guardAsked = 0;
    w.setCloseGuard([&] { ++guardAsked; return true; });
    EXPECT_FALSE(w.close()) << "a first run cannot be closed";
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(guardAsked, 0);
    EXPECT_TRUE(w.closeNotice()->isVisible()) << "the refusal says why";
    pressReturn();
    EXPECT_FALSE(w.closeNotice()->isVisible());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(guardAsked, 1);
    EXPECT_FALSE(rig->model->keyboard().isChordMonitorRunning());
}

TEST_F(OnboardingWindowTest, ACompletedOnboardingClosesWithoutAskingTheGuard) {
    rig->defaults->set("hasCompletedOnboarding", DefaultsValue(true));
    auto& w = open();
    EXPECT_TRUE(w.closeButtonEnabled());
    w.setCloseGuard([] { return false; });
    EXPECT_FALSE(w.close()) << "the guard keeps a user's close from going ahead";
    w.closeCompleted();
    EXPECT_FALSE(w.isVisible());
}

// Without reduce motion a new step slides in as pictures and the live screen takes over at the
// end, with its title focused; under reduce motion the screen changes at once.
TEST_F(OnboardingWindowTest, StepsSlideUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        startOver();
        auto& w = open(reduce);
        ASSERT_TRUE(pressShortcut(w, Qt::Key_Return));
        EXPECT_EQ(w.isTransitioning(), !reduce);
        if (!reduce) {
            EXPECT_FALSE(w.screen(OnboardingStep::smartHistory)->isVisible()) << "pictures move, not the screen";
            ASSERT_TRUE(waitFor([&] { return !w.isTransitioning(); }, 3000));
        }
        EXPECT_TRUE(w.screen(OnboardingStep::smartHistory)->isVisible());
        EXPECT_FALSE(w.screen(OnboardingStep::welcome)->isVisible());
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(headingText(), QString::fromUtf8(OnboardingSmartHistoryTexts::title));
        EXPECT_FALSE(w.backdrop()->showsWelcomeWash());
    }
}

TEST_F(OnboardingWindowTest, AStepTakenDuringASlideEndsOnTheNewestStep) {
    auto& w = open(false);
    ASSERT_TRUE(pressShortcut(w, Qt::Key_Return));
    ASSERT_TRUE(w.isTransitioning());
    rig->model->primaryAction(); // Continue, before the slide has ended
    ASSERT_TRUE(waitFor([&] { return !w.isTransitioning(); }, 3000));
    EXPECT_EQ(rig->model->step(), OnboardingStep::keyboard);
    EXPECT_TRUE(w.screen(OnboardingStep::keyboard)->isVisible());
    EXPECT_FALSE(w.screen(OnboardingStep::smartHistory)->isVisible());
}

TEST_F(OnboardingWindowTest, TheTermsLinksOpenTheirPages) {
    auto& w = open();
    QMetaObject::invokeMethod(w.termsNotice(), "linkActivated", Q_ARG(QString, "terms"));
    QMetaObject::invokeMethod(w.termsNotice(), "linkActivated", Q_ARG(QString, "privacy"));
    EXPECT_THAT(rig->journal, ElementsAre(std::string("open ") + TermsAcceptance::termsURL,
                                         std::string("open ") + TermsAcceptance::privacyURL));
    EXPECT_TRUE(w.termsNotice()->text().contains("Take a quick tour"));
}

// The welcome chip locks 0.45 s after the step shows, or from the start under reduce motion.
TEST_F(OnboardingWindowTest, TheWelcomeChipLocksOnItsBeat) {
    auto& w = open(false);
    auto* welcome = static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome));
    EXPECT_FALSE(welcome->chip()->isLocked());
    EXPECT_EQ(welcome->chip()->shownText(), QString::fromUtf8(SelfLockingSecretChip::demoKey));
    EXPECT_EQ(welcome->chip()->accessibleName(), "A secret key");
    rig->main.advance(std::chrono::milliseconds(460));
    EXPECT_TRUE(welcome->chip()->isLocked());
    EXPECT_FALSE(welcome->chip()->shownText().contains("x9y8w7")) << "the key is masked";
    EXPECT_EQ(welcome->chip()->accessibleName(), "A secret, now hidden and encrypted");

    startOver();
    auto& still = open(true);
    EXPECT_TRUE(static_cast<OnboardingWelcomeScreen*>(still.screen(OnboardingStep::welcome))->chip()->isLocked());
}

// The welcome picture: the vault mark sealed, with the chip over its lower edge and the chip's whole
// shadow inside the picture (a widget cuts what its children draw beyond it).
TEST_F(OnboardingWindowTest, TheWelcomeChipSitsOnTheMarkWithItsWholeShadow) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(rawValue(scheme));
        startOver();
        auto& w = open(true);
        DesignStyle::setEnvironmentValue(&w, DesignStyle::Keys::colorScheme, QString::fromUtf8(rawValue(scheme).data()));
        QApplication::processEvents();
        auto* welcome = static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome));
        auto* mark = welcome->findChild<VaultMarkView*>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->model().pose(), VaultMarkPose::of(VaultMarkPhase::sealed));
        OnboardingSecretChipView* chip = welcome->chip();
        const QRect markInPicture(mark->mapTo(chip->parentWidget(), QPoint(0, 0)), mark->size());
        EXPECT_GT(chip->geometry().bottom(), markInPicture.bottom()) << "the chip hangs below the mark";
        EXPECT_LT(chip->geometry().top(), markInPicture.bottom()) << "the chip lies over the mark";
        auto* shadow = welcome->findChild<OnboardingCardShadowView*>();
        ASSERT_NE(shadow, nullptr);
        EXPECT_TRUE(shadow->parentWidget()->rect().contains(shadow->geometry()))
            << "shadow " << shadow->geometry().bottom() << " in " << shadow->parentWidget()->height();
    }
}

// At the usual desktop font every step, the keyboard step before and after its shortcut is
// tried, shows whole in the step area: nothing to scroll to and no fade over its last lines.
TEST_F(OnboardingWindowTest, EveryStepFitsTheStepAreaAtTheDefaultFont) {
    rig->trusted = true;
    auto& w = open();
    auto* area = w.findChild<QScrollArea*>("onboarding.step-scroll");
    ASSERT_NE(area, nullptr);
    std::vector<OnboardingStep> seen;
    for (int press = 0; press < 12 && !rig->model->isCompleted(); ++press) {
        const OnboardingStep step = rig->model->step();
        SCOPED_TRACE(name(step));
        // The bar lays itself out anew for the step (the terms notice goes): let the area settle.
        waitFor([&] { return area->verticalScrollBar()->maximum() == 0; }, 3000);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0)
            << "the screen runs " << area->verticalScrollBar()->maximum() << " points below the step area";
        if (seen.empty() || seen.back() != step) seen.push_back(step);
        pressReturn();
    }
    EXPECT_THAT(seen, ElementsAre(OnboardingStep::welcome, OnboardingStep::smartHistory, OnboardingStep::keyboard,
                                  OnboardingStep::trust, OnboardingStep::sharing, OnboardingStep::sync,
                                  OnboardingStep::permission, OnboardingStep::finish));
}

// After the slide the new step's title takes the focus, and the step still shows from its top
// although it is taller than the step area (at a large desktop font).
TEST_F(OnboardingWindowTest, ASlidIntoStepTallerThanTheAreaShowsFromItsTop) {
    LargerDesktopFont font;
    auto& w = open(false);
    auto* area = w.findChild<QScrollArea*>("onboarding.step-scroll");
    ASSERT_NE(area, nullptr);
    pressReturn();
    ASSERT_EQ(rig->model->step(), OnboardingStep::smartHistory);
    waitFor([&] { return focused() != nullptr && focused()->objectName() == onboardingTitleObjectName; });
    QApplication::processEvents();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the smart-history step is taller than the area";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// While a screen goes on below the step area, the area's last points fade into the backdrop, so
// no line is cut through; at the screen's end, and on a screen that fits, nothing is laid over it.
TEST_F(OnboardingWindowTest, TheStepAreaFadesOutOnlyWhileTheScreenGoesOnBelowIt) {
    LargerDesktopFont font;
    auto& w = open();
    auto* area = w.findChild<QScrollArea*>("onboarding.step-scroll");
    ASSERT_NE(area, nullptr);
    const auto fadeShown = [&] {
        for (QWidget* child : area->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != area->widget() && child->isVisible()) return true;
        }
        return false;
    };
    pressReturn();
    ASSERT_EQ(rig->model->step(), OnboardingStep::smartHistory);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(fadeShown());
    sendKey(Qt::Key_End);
    EXPECT_FALSE(fadeShown()) << "the screen's end is shown as it is";
    sendKey(Qt::Key_Home);
    EXPECT_TRUE(fadeShown());
    pressReturn();  // the keyboard step fits, once the bar has settled
    ASSERT_EQ(rig->model->step(), OnboardingStep::keyboard);
    waitFor([&] { return area->verticalScrollBar()->maximum() == 0; }, 3000);
    ASSERT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(fadeShown());
}

// Every step's title is a heading to screen readers, found by heading navigation.
TEST_F(OnboardingWindowTest, EveryStepTitleIsAHeadingToScreenReaders) {
    auto& w = open();
    for (OnboardingStep step : allOnboardingSteps) {
        SCOPED_TRACE(name(step));
        auto* title = w.screen(step)->findChild<QLabel*>(onboardingTitleObjectName);
        ASSERT_NE(title, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Heading);
        EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
    }
}

TEST_F(OnboardingWindowTest, TheDisclosureOpensItsTextAndKeepsItOpen) {
    auto& w = open();
    auto* welcome = static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome));
    EXPECT_FALSE(welcome->disclosureText()->isVisible());
    welcome->disclosure()->setFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(welcome->disclosure(), &press);
    QApplication::sendEvent(welcome->disclosure(), &release);
    EXPECT_TRUE(rig->model->disclosureExpanded());
    EXPECT_TRUE(welcome->disclosureText()->isVisible());
}

// The last line of every screen, scrolled to its end, keeps clear of the progress dots below the
// step area, also with the welcome and trust details open.
TEST_F(OnboardingWindowTest, EveryScreenEndsClearOfTheProgressDots) {
    rig->trusted = true;
    rig->options.disclosuresExpanded = true;
    auto& w = open();
    auto* area = w.findChild<QScrollArea*>("onboarding.step-scroll");
    ASSERT_NE(area, nullptr);
    for (int press = 0; press < 12 && !rig->model->isCompleted(); ++press) {
        SCOPED_TRACE(name(rig->model->step()));
        QApplication::processEvents();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const int dotsTop = w.progressDots()->mapTo(&w, QPoint(0, 0)).y();
        for (auto* label : w.currentScreen()->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&w) || label->text().isEmpty()) continue;
            const int bottom = label->mapTo(&w, QPoint(0, label->height())).y();
            EXPECT_LE(bottom, dotsTop - 8) << label->text().toStdString();
        }
        pressReturn();
    }
    EXPECT_TRUE(rig->model->isCompleted());
}

// Opening "How it works" brings its whole text into view above the dots, without a scroll by hand
// and with no fade over its last line.
TEST_F(OnboardingWindowTest, OpeningTheDisclosureScrollsItsTextIntoView) {
    auto& w = open();
    auto* welcome = static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome));
    auto* area = w.findChild<QScrollArea*>("onboarding.step-scroll");
    ASSERT_NE(area, nullptr);
    welcome->disclosure()->click();
    QApplication::processEvents();
    ASSERT_TRUE(welcome->disclosureText()->isVisible());
    const QLabel* text = welcome->disclosureText();
    const int top = text->mapTo(area->viewport(), QPoint(0, 0)).y();
    const int bottom = text->mapTo(area->viewport(), QPoint(0, text->height())).y();
    EXPECT_GE(top, 0);
    EXPECT_LE(bottom, area->viewport()->height() - 8) << "the text runs under the dots";
    // It ends the screen: the area stands at its end, where nothing fades over the last line.
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
}

std::vector<QString> qstrings(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* text : texts) out.emplace_back(QString::fromUtf8(text));
    return out;
}

// The keycaps and headline follow the picker: a recorded shortcut, "Clear" and the default.
TEST_F(OnboardingWindowTest, TheKeyboardStepRebuildsItsKeycapsFromThePicker) {
    rig->options.initialStep = OnboardingStep::keyboard;
    auto& w = open();
    auto* keyboard = static_cast<OnboardingKeyboardScreen*>(w.screen(OnboardingStep::keyboard));
    ASSERT_NE(keyboard->recorder(), nullptr);
    EXPECT_EQ(keyboard->recorder()->objectName(), "onboarding.shortcut-recorder");
    EXPECT_EQ(keyboard->keycapSymbols(), qstrings({"Ctrl", "Alt", "V"}));
    EXPECT_EQ(keyboard->headline()->text(), "Try it \u2014 press Ctrl+Alt+V.");

    auto& recorder = keyboard->recorder()->model();
    recorder.beginRecording();
    recorder.chordPressed(KeyCombination{"f5", KeyCombination::control | KeyCombination::shift});
    EXPECT_EQ(keyboard->keycapSymbols(), qstrings({"Ctrl", "Shift", "F5"}));
    EXPECT_EQ(keyboard->headline()->text(), "Try it \u2014 press Ctrl+Shift+F5.");

    auto* clear = w.findChild<OnboardingTextButton*>("onboarding.shortcut-clear");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_FALSE(rig->shortcuts.shortcut(GlobalHotkeys::showClipboard).has_value());
    EXPECT_EQ(keyboard->keycapSymbols(), qstrings({"Ctrl", "Alt", "V"})) << "the shipped default stands in";
    EXPECT_EQ(keyboard->headline()->text(), "Pick a shortcut to open your history.");

    auto* useDefault = w.findChild<OnboardingTextButton*>("onboarding.shortcut-default");
    ASSERT_NE(useDefault, nullptr);
    EXPECT_EQ(useDefault->text(), "Use Ctrl+Alt+V");
    useDefault->click();
    EXPECT_EQ(rig->shortcuts.displayText(GlobalHotkeys::showClipboard), "Ctrl+Alt+V");
    EXPECT_EQ(keyboard->headline()->text(), "Try it \u2014 press Ctrl+Alt+V.");
    auto* picker = w.findChild<QWidget*>("onboarding.shortcut-picker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName(), "Clipboard history shortcut");
}

TEST_F(OnboardingWindowTest, ThePopupShortcutPressedOnTheKeyboardStepPressesTheKeycaps) {
    rig->options.initialStep = OnboardingStep::keyboard;
    auto& w = open(false);
    auto* keyboard = static_cast<OnboardingKeyboardScreen*>(w.screen(OnboardingStep::keyboard));
    for (auto* keycap : keyboard->keycaps()) EXPECT_FALSE(keycap->isPressed());
    EXPECT_TRUE(rig->pressPopupShortcut());
    for (auto* keycap : keyboard->keycaps()) EXPECT_TRUE(keycap->isPressed());
    EXPECT_EQ(keyboard->headline()->text(), "You've got it.");
    EXPECT_EQ(w.primaryButton()->text(), "Lock it in");
    EXPECT_TRUE(keyboard->subhead()->text().startsWith("Type to search"));
}

// Return on the focused recorder starts a recording there; it does not press the primary button.
TEST_F(OnboardingWindowTest, ReturnOnTheRecorderRecordsInsteadOfMovingOn) {
    rig->options.initialStep = OnboardingStep::keyboard;
    auto& w = open();
    auto* keyboard = static_cast<OnboardingKeyboardScreen*>(w.screen(OnboardingStep::keyboard));
    keyboard->recorder()->field()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return keyboard->recorder()->field()->hasFocus(); }));
    const bool shortcutTook = pressShortcut(w, Qt::Key_Return);
    EXPECT_FALSE(shortcutTook);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(keyboard->recorder()->field(), &press);
    EXPECT_EQ(keyboard->recorder()->model().state(), ShortcutRecorderModel::State::recording);
    EXPECT_FALSE(rig->model->keyboard().chordDetected()) << "\"Show me\" was not pressed";
    keyboard->recorder()->model().cancelRecording();
}

// The permission step on this desktop: keystrokes allowed (X11), not possible (Wayland), or asked
// for in a sandbox.
TEST_F(OnboardingWindowTest, ThePermissionStepShowsWhatThisDesktopAllows) {
    struct Case {
        const char* name;
        bool trusted;
        bool sandboxed;
        const char* headline;
        bool priming;
        bool granted;
    };
    const Case cases[] = {
        {"X11 with XTEST", true, false, "Auto-paste is on.", false, true},
        {"no keystrokes (Wayland)", false, false, "Auto-paste is off on this desktop.", false, false},
        {"sandboxed, not allowed yet", false, true, "One quick permission, then it pastes for you.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        rig->trusted = c.trusted;
        rig->mayPostEvents = false;
        if (c.sandboxed) rig->options.sandbox.environment["APP_SANDBOX_CONTAINER_ID"] = "velmora";
        rig->options.initialStep = OnboardingStep::permission;
        auto& w = open();
        auto* permission = static_cast<OnboardingPermissionScreen*>(w.screen(OnboardingStep::permission));
        EXPECT_EQ(permission->headline()->text(), QString::fromUtf8(c.headline));
        EXPECT_EQ(permission->body()->text().toStdString(), rig->model->permissionAsk().body);
        EXPECT_EQ(permission->primingCard()->isVisible(), c.priming);
        EXPECT_EQ(permission->grantedCaption()->isVisible(), c.granted);
        if (c.granted) {
            QStringList shown;
            for (auto* label : permission->grantedCaption()->findChildren<QLabel*>()) shown << label->text();
            EXPECT_TRUE(shown.contains("Ready to paste into your apps")) << shown.join("|").toStdString();
        }
        EXPECT_EQ(w.primaryButton()->text().toStdString(), rig->model->permissionAsk().ctaTitle);
    }
}

TEST_F(OnboardingWindowTest, ThePrimingCardReadsItsBoldRunsAsPlainWords) {
    rig->trusted = false;
    rig->options.sandbox.environment["APP_SANDBOX_CONTAINER_ID"] = "velmora";
    rig->options.initialStep = OnboardingStep::permission;
    auto& w = open();
    auto* permission = static_cast<OnboardingPermissionScreen*>(w.screen(OnboardingStep::permission));
    const auto texts = permission->primingCard()->rowTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->accessibleName(),
              "Velmora only sends your paste \u2014 it never reads what's in other apps.");
    EXPECT_TRUE(texts[0]->text().contains("<b>only sends your paste</b>"));
    EXPECT_LE(permission->primingCard()->card()->width(), 400);
    for (auto* text : texts) EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "nothing cut off";
}

// A change of appearance while the window is open redraws every screen from the new palette.
TEST_F(OnboardingWindowTest, TheWindowRedrawsItsScreensWhenTheAppearanceChanges) {
    auto& w = open();
    const auto dark = OnboardingPalette::current(ColorScheme::dark, ColorSchemeContrast::standard);
    DesignStyle::setEnvironmentValue(&w, DesignStyle::Keys::colorScheme, QStringLiteral("dark"));
    QApplication::processEvents();
    for (OnboardingStep step : {OnboardingStep::welcome, OnboardingStep::smartHistory, OnboardingStep::keyboard,
                                OnboardingStep::permission}) {
        SCOPED_TRACE(name(step));
        auto* title = w.screen(step)->findChild<QLabel*>(onboardingTitleObjectName);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), OnboardingViewSupport::qColor(dark.heading));
    }
    auto* welcome = static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome));
    EXPECT_TRUE(colorNear(pixel(*welcome->chip(), 4, welcome->chip()->height() / 2),
                          OnboardingViewSupport::qColor(dark.amberSurface)))
        << "the chip is filled from the dark palette";
    if (std::getenv("VELMORA_SCREENSHOT_DIR")) {
        for (OnboardingStep step : {OnboardingStep::welcome, OnboardingStep::smartHistory, OnboardingStep::keyboard,
                                    OnboardingStep::permission}) {
            startOver();
            rig->options.initialStep = step;
            auto& shown = open();
            DesignStyle::setEnvironmentValue(&shown, DesignStyle::Keys::colorScheme, QStringLiteral("dark"));
            QApplication::processEvents();
            keepPicture(shown, QStringLiteral("onboarding-dark-") + QString::fromUtf8(name(step)));
        }
    }
}

// Tab from the step's title walks the screen's controls, then the bar, and comes round again.
TEST_F(OnboardingWindowTest, TabWalksTheScreenThenTheBar) {
    rig->options.initialStep = OnboardingStep::keyboard;
    open();
    ASSERT_NE(focused(), nullptr);
    std::vector<std::string> visited;
    for (int press = 0; press < 8; ++press) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused(), &tab);
        ASSERT_NE(focused(), nullptr);
        std::string name = focused()->objectName().toStdString();
        if (name.empty()) name = focused()->parentWidget()->objectName().toStdString();
        visited.push_back(name);
    }
    const std::vector<std::string> round = {"onboarding.shortcut-recorder", "onboarding.shortcut-clear",
                                            "onboarding.shortcut-default", "onboarding.back", "onboarding.quiet",
                                            "onboarding.primary"};
    ASSERT_GE(visited.size(), round.size());
    EXPECT_EQ(std::vector<std::string>(visited.begin(), visited.begin() + 6), round);
    EXPECT_EQ(visited[6], round[0]) << "and round again";
}

// The desktop switching its animations off while the window is open (the setting reaches the
// window through its environment): the model and the next step change follow it.
TEST_F(OnboardingWindowTest, TheDesktopsAnimationSettingReachesTheFlow) {
    auto& w = open(false);
    EXPECT_FALSE(rig->model->reduceMotion());
    OnboardingViewSupport::setReduceMotion(&w, true);
    QApplication::processEvents();
    EXPECT_TRUE(rig->model->reduceMotion());
    EXPECT_TRUE(static_cast<OnboardingWelcomeScreen*>(w.screen(OnboardingStep::welcome))->chip()->isLocked())
        << "under reduce motion the chip shows locked";
    ASSERT_TRUE(pressShortcut(w, Qt::Key_Return));
    EXPECT_FALSE(w.isTransitioning());
    EXPECT_TRUE(w.screen(OnboardingStep::smartHistory)->isVisible());
}

} // namespace
} // namespace velmora::testing
