/*
 * Renders the onboarding illustrations as real widgets and checks their pixels, the strings they
 * paint and the nodes they offer to assistive technology. Nearly all the tests give the widget a
 * ManualExecutor, so its beats and springs advance only through advanceSeconds and each moment can
 * be examined exactly. The last test runs on QtMainExecutor and real time instead, because it
 * counts paint events. The two pose tests loop over the table from illustrations(), so an entry
 * added there is covered with and without motion.
 */
#include "DemoViewSupport.hpp"
#include "tests/app/onboarding_demos/DemoTestSupport.hpp"

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/FirstItemCardView.hpp"
#include "app/onboarding/views/MiniHistoryCardView.hpp"
#include "app/onboarding/views/SecuritySealView.hpp"
#include "app/onboarding/views/ShortcutDemoView.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"
#include "platform/qt/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

QColor qColorOf(const RGBAColor& color) { return DesignStyle::toQColor(color); }

struct Illustration {
    const char* name;
    std::function<std::unique_ptr<QWidget>(ManualExecutor&, MemoryPasteboard&, bool reduceMotion)> make;
    // For the demo that waits for the popup shortcut: presses it.
    std::function<void(QWidget&)> open = {};
};

// Each entry builds its widget on demand, so every test gets a fresh one on its own executor. An
// entry without an open function starts as soon as it is shown; the motion test branches on that.
std::vector<Illustration> illustrations() {
    const auto& palette = OnboardingPalette::light();
    return {
        {"welcome vault mark",
         [](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             return std::make_unique<VaultMarkView>(main, 138, VaultMarkPhase::sealed, true, reduce);
         }},
        {"finish vault mark",
         [](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             return std::make_unique<VaultMarkView>(main, 92, VaultMarkPhase::open, true, reduce);
         }},
        {"security seal",
         [&palette](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             return std::make_unique<SecuritySealView>(main, palette, reduce);
         }},
        {"shortcut demo",
         [&palette](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             return std::make_unique<ShortcutDemoView>(main, palette, reduce, false);
         },
         [](QWidget& widget) { static_cast<ShortcutDemoView&>(widget).setOpen(true); }},
        {"first item card",
         [&palette](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             // A fixed clip puts the card in its filled state; with no clip it would show the
             // invitation instead.
             NewestHistoryClip saved = [] { return std::optional<FirstHistoryClip>(FirstHistoryClip{"hello"}); };
             return std::make_unique<FirstItemCardView>(main, std::move(saved), palette, reduce);
         }},
        {"mini history card",
         [&palette](ManualExecutor& main, MemoryPasteboard&, bool reduce) {
             return std::make_unique<MiniHistoryCardView>(main, palette, reduce, [](const std::string&) {});
         }},
    };
}

TEST_F(DemoViewTest, UnderReduceMotionEveryIllustrationShowsItsFinalPoseInTheFirstFrame) {
    for (const auto& illustration : illustrations()) {
        // The executor is declared before the widget, so it is destroyed after the widget that was
        // built on it.
        ManualExecutor main;
        MemoryPasteboard board;
        auto widget = illustration.make(main, board, true);
        widget->show();
        // Taken before any time has passed, so this really is the first frame.
        const QImage first = pictureOf(*widget);
        EXPECT_FALSE(isBlank(first)) << illustration.name;
        // Zero means that nothing was waiting to run in those three seconds, which is stricter
        // than an unchanged picture: a beat with no visible effect would fail too.
        EXPECT_EQ(main.advance(std::chrono::seconds(3)), 0u) << illustration.name << " scheduled a beat";
        EXPECT_EQ(pictureOf(*widget), first) << illustration.name << " moved under reduce motion";
    }
}

TEST_F(DemoViewTest, WithMotionEveryIllustrationStartsElsewhereAndSettlesOnTheSameFinalPose) {
    for (const auto& illustration : illustrations()) {
        ManualExecutor still;
        MemoryPasteboard stillBoard;
        // The reduced-motion widget supplies the expected picture. It has its own executor, so
        // advancing the moving one leaves it alone.
        auto reduced = illustration.make(still, stillBoard, true);
        reduced->show();
        const QImage finalPose = pictureOf(*reduced);

        ManualExecutor main;
        MemoryPasteboard board;
        auto widget = illustration.make(main, board, false);
        widget->show();
        // The shortcut demo paints nothing until opened, so it is checked for blankness and then
        // opened. Without this step it would never reach the final pose.
        if (illustration.open) {
            EXPECT_TRUE(isBlank(pictureOf(*widget))) << "hidden until the shortcut is pressed";
            illustration.open(*widget);
        }
        EXPECT_NE(pictureOf(*widget), finalPose) << illustration.name << " did not start from another pose";
        advanceSeconds(main, 0.15);
        keepDemoPicture(*widget, QString::fromUtf8(illustration.name) + " midway");
        advanceSeconds(main, 3);
        // Images compare pixel by pixel, so an animation that stops a fraction short of its target
        // can fail here.
        EXPECT_EQ(pictureOf(*widget), finalPose) << illustration.name << " did not settle on its final pose";
    }
}

TEST_F(DemoViewTest, TheMaskedKeyIsNeverPaintedOrSpokenInTheClear) {
    // Row 4 is the API key row. Taking its text from the fixture keeps the search string equal to
    // what the card would show if it did not mask it.
    const std::string& key = OnboardingFixtures::historyRows()[4].content;
    const QString clear = QString::fromStdString(key);
    {
        ManualExecutor main;
        MiniHistoryCardView card(main, OnboardingPalette::light(), true, [](const std::string&) {});
        card.show();
        const QStringList shown = everythingShown(card);
        EXPECT_FALSE(shown.join(' ').contains(clear));
        // The mask is looked for as twelve bullets in a row (U+2022). Its presence shows that the
        // key was replaced, not just left out.
        EXPECT_TRUE(shown.join(' ').contains(QString(12, QChar(0x2022)))) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.join(' ').contains("API key, hidden and encrypted"));
    }
    {
        ManualExecutor main;
        std::vector<std::string> announced;
        MiniHistoryCardView card(main, OnboardingPalette::dark(), false,
                                 [&](const std::string& text) { announced.push_back(text); });
        card.show();
        // The clock reads 0.5 s here, 1.0 s after the next step and 1.3 s after the last. The
        // catch at 0.96 s falls between the first two, so the key must be seen in the clear once
        // and then never again.
        advanceSeconds(main, 0.5);
        EXPECT_TRUE(everythingShown(card).join(' ').contains(clear)) << "before it is caught the key is shown";
        advanceSeconds(main, 0.5);
        EXPECT_FALSE(everythingShown(card).join(' ').contains(clear)) << "caught at 0.96 s";
        // Catching the key is announced exactly once.
        EXPECT_EQ(announced.size(), 1u);
        advanceSeconds(main, 0.3);  // the blur has cleared: the masked form is painted as text
        const QString settled = everythingShown(card).join(' ');
        EXPECT_FALSE(settled.contains(clear));
        EXPECT_TRUE(settled.contains(QString(12, QChar(0x2022))));
    }
}

TEST_F(DemoViewTest, TheFirstItemCardPaintsASecretOnlyMaskedUnderItsBadge) {
    ManualExecutor main;
    const std::string key = demoScannerKey();
    // The key sits inside ordinary words, so it has to be found within a longer text and not only
    // when it is the whole clip.
    const std::optional<FirstHistoryClip> newest = FirstHistoryClip{"deploy with " + key};
    FirstItemCardView card(main, [&] { return newest; }, OnboardingPalette::dark(), true);
    card.show();
    const QStringList shown = everythingShown(card);
    const QString all = shown.join(' ');
    // The joined text includes the accessible names and description as well, so a key that was
    // masked on screen but read aloud would fail.
    EXPECT_FALSE(all.contains(QString::fromStdString(key)));
    // On the list, contains needs an entry equal to the whole string; on the joined text it
    // accepts any part. The badge must therefore be a string of its own.
    EXPECT_TRUE(shown.contains("SECRET"));
    EXPECT_TRUE(all.contains("Your first item, hidden and encrypted, saved safely"));
    EXPECT_TRUE(shown.contains("Your first item — safe."));
}

TEST_F(DemoViewTest, AnEmptyHistoryShowsTheInvitationAndEachAppearanceAsksAgain) {
    ManualExecutor main;
    std::optional<FirstHistoryClip> newest;
    std::vector<bool> snapshots;
    // The lambda reads newest by reference each time it is called, so the change made below
    // reaches a card that already exists.
    FirstItemCardView card(main, [&] { return newest; }, OnboardingPalette::light(), true,
                           [&](bool found) { snapshots.push_back(found); });
    card.show();
    EXPECT_TRUE(everythingShown(card).contains("Copy anything and it lands here."));
    // Showing a visible widget again does nothing, so the card must be hidden first for the second
    // show to count as an appearance.
    card.hide();
    newest = FirstHistoryClip{"  second look "};
    card.show();
    const QStringList shown = everythingShown(card);
    // The clip was stored with spaces at both ends, and the whole-entry match shows that they are
    // trimmed for display.
    EXPECT_TRUE(shown.contains("second look"));
    EXPECT_EQ(snapshots, (std::vector<bool>{false, true}));
}

TEST_F(DemoViewTest, TheFirstItemCardLeftBeforeItDropsLeavesNoBeat) {
    ManualExecutor main;
    const std::optional<FirstHistoryClip> newest = FirstHistoryClip{"hello"};
    FirstItemCardView card(main, [&] { return newest; }, OnboardingPalette::light(), false);
    card.show();
    // Showing the card schedules its drop at once, before any time passes. Hiding it must cancel
    // that beat, or the drop would still run on a card nobody sees.
    EXPECT_EQ(card.model().pendingBeats(), 1u);
    card.hide();
    EXPECT_EQ(card.model().pendingBeats(), 0u);
    advanceSeconds(main, 1);
    EXPECT_TRUE(isBlank(pictureOf(card)));
}

TEST_F(DemoViewTest, AssistiveTechnologySeesEachIllustrationAsOneNamedElement) {
    ManualExecutor main;
    VaultMarkView mark(main, 92, VaultMarkPhase::open);
    SecuritySealView seal(main, OnboardingPalette::light(), true);
    ShortcutDemoView demo(main, OnboardingPalette::light(), false, false);
    struct Case {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {&mark, QAccessible::Graphic, "A jade vault clipboard, its clip lifted open"},
        {&seal, QAccessible::Graphic, "An item sealing into the encrypted vault"},
        {&demo, QAccessible::Grouping, "Clipboard history, 3 items, item 1 selected"},
    };
    for (const auto& c : cases) {
        c.widget->show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->role(), c.role) << c.name;
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(node->childCount(), 0) << c.name << ": its shapes are not elements (the closed demo has none)";
    }
    // The same node is used before and after opening, so its state and its children must follow
    // the demo and not be fixed when the node is first queried.
    QAccessibleInterface* demoNode = QAccessible::queryAccessibleInterface(&demo);
    EXPECT_TRUE(demoNode->state().invisible) << "hidden from assistive technology until shown";
    demo.setOpen(true);
    EXPECT_FALSE(demoNode->state().invisible);
    ASSERT_EQ(demoNode->childCount(), 3) << "its rows stay reachable once shown";
    EXPECT_EQ(demoNode->child(0)->text(QAccessible::Name), "Ctrl+1, Ship the redesign Thursday…");
    EXPECT_EQ(demoNode->indexOfChild(demoNode->child(2)), 2);
}

TEST_F(DemoViewTest, EachMiniHistoryRowThatCameInIsOneElementReadByItsLabel) {
    ManualExecutor main;
    MiniHistoryCardView card(main, OnboardingPalette::light(), false, [](const std::string&) {});
    card.show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->childCount(), 0) << "no row has come in yet";
    // The checks fall at 0.07 s with two rows in, at 0.37 s with all five, and at 1.07 s, just
    // after the key is caught at 0.96 s and its label changes.
    advanceSeconds(main, 0.07);
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_EQ(node->child(1)->text(QAccessible::Name), "Code: let key = deriveKey(salt)");
    EXPECT_EQ(node->child(1)->role(), QAccessible::StaticText);
    advanceSeconds(main, 0.3);
    ASSERT_EQ(node->childCount(), 5);
    EXPECT_EQ(node->child(4)->text(QAccessible::Name), "API key");
    advanceSeconds(main, 0.7);
    EXPECT_EQ(node->child(4)->text(QAccessible::Name), "API key, hidden and encrypted");
    EXPECT_TRUE(node->child(0)->rect().height() > 0);
}

TEST_F(DemoViewTest, TheVaultMarkTakesItsJadeAndCutColoursFromTheScheme) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ManualExecutor main;
        VaultMarkView mark(main, 172, VaultMarkPhase::sealed);
        useWidgetScheme(mark, scheme);
        mark.show();
        const QImage picture = pictureOf(mark);
        const auto colors = VaultMarkColors::of(scheme);
        // Near the top of the body, left of the collar: the jade surface; the outer rim of the
        // dial, beyond the graduations and the glow: the cut colour.
        const int top = static_cast<int>(mark.markFrame().top());
        // The coordinates suit a mark 172 wide, where x 86 is the middle column. Both heights
        // count from the top of the mark's frame, since the widget keeps room above it.
        const QColor body = picture.pixelColor(40, top + 45);
        const QColor face = picture.pixelColor(86, top + 144);
        const QColor jadeTop = qColorOf(colors.jadeStart);
        // The dark body is a gradient and this pixel lies a little below its start, so a
        // difference of 12 is allowed. The cut colour is flat and must match exactly.
        EXPECT_NEAR(body.red(), jadeTop.red(), 12) << (scheme == ColorScheme::dark ? "dark" : "light");
        EXPECT_NEAR(body.green(), jadeTop.green(), 12);
        EXPECT_EQ(face, qColorOf(colors.markCut));
        keepDemoPicture(mark, scheme == ColorScheme::dark ? "vault mark dark" : "vault mark light");
    }
}

TEST_F(DemoViewTest, TheOpenMarksLiftedClaspIsPaintedWholeAboveTheFrame) {
    ManualExecutor main;
    VaultMarkView mark(main, 172, VaultMarkPhase::open);
    mark.show();
    const QImage picture = pictureOf(mark);
    const int frameTop = static_cast<int>(mark.markFrame().top());
    // With no room above the frame, the loop below would have no rows to search and the last check
    // would fail for a misleading reason.
    ASSERT_GT(frameTop, 0);
    bool paintedAbove = false;
    for (int x = 0; x < picture.width(); ++x) {
        // The top row must stay empty: paint touching it would suggest that the tab is cut off by
        // the widget's edge.
        EXPECT_EQ(qAlpha(picture.pixel(x, 0)), 0) << "the tab reaches the widget's top edge at x " << x;
        for (int y = 0; y < frameTop; ++y) paintedAbove = paintedAbove || qAlpha(picture.pixel(x, y)) != 0;
    }
    EXPECT_TRUE(paintedAbove) << "the lifted tab rises above the mark's frame";
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on to the widget. Returning true would swallow it, and
        // the widget would never draw.
        return false;
    }
};

// Processes events in rounds of up to 5 ms until the time is over. A plain sleep would block the
// timers and repaints that this test waits for.
void runEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(DemoViewTest, OnTheRealClockAMovingIllustrationRepaintsUntilItSettlesAndThenStops) {
    QtMainExecutor main;
    SecuritySealView seal(main, OnboardingPalette::light(), false);
    PaintCounter counter;
    seal.installEventFilter(&counter);
    seal.show();
    runEventsFor(1200);  // 0.2 s of delay and the spring's settling
    EXPECT_EQ(seal.model().pose(), SecuritySealPose::at(1.0));
    // The bound is deliberately loose, because the number of frames drawn in real time depends on
    // the machine.
    EXPECT_GT(counter.paints, 10) << "the spring was drawn frame by frame";
    const int settled = counter.paints;
    runEventsFor(300);
    EXPECT_EQ(counter.paints, settled) << "a settled picture is not redrawn";
}

} // namespace
} // namespace velmora::testing
