/*
 * Drives the sharing step of onboarding with clicks and key presses, then checks both sides of the
 * result: what was stored in the rig's defaults and how the answer buttons look and report
 * themselves. Tests that use the rig set the flow's options and any stored answers first, open the
 * screen next, and show the window where visibility, focus or layout matters. A press travels from
 * a row's button to the stored value and comes back as the selected state. One test leaves out the
 * rig and feeds the card its rows by hand, which separates reporting a press from showing a
 * selection.
 */
#include "OnboardingCardsViewRig.hpp"

#include "app/onboarding/views/OnboardingSharingCard.hpp"
#include "app/onboarding/views/OnboardingSharingScreen.hpp"

#include <QAccessible>
#include <QLabel>

namespace velmora::testing {
namespace {

using OnboardingViewSupport::qColor;

class OnboardingSharingScreenTest : public OnboardingLookViewTest {};

// The stored key names are spelled out as literals, so if the app wrote an answer under another
// name, the lookups below would find nothing and fail.
constexpr const char* usageKey = "velmora.telemetry.usageConsent.v1";
constexpr const char* scopeKey = "velmora.telemetry.usageConsentScope.v1";
constexpr const char* crashKey = "velmora.telemetry.crashConsent.v1";

// Keeps the order of the buttons it is given, so the comparison with the expected names also fails
// when the right buttons come in the wrong order.
std::vector<std::string> objectNamesOf(const std::vector<OnboardingSharingButton*>& buttons) {
    std::vector<std::string> names;
    for (auto* button : buttons) names.push_back(button->objectName().toStdString());
    return names;
}

TEST_F(OnboardingSharingScreenTest, TheCardAsksOnlyWhatTheBuildCanSend) {
    struct Case {
        bool usage;
        bool crash;
        std::vector<std::string> buttons;
        int dividers;
        const char* footnote;
    };
    // A divider stands between two questions, so one question needs 0 and two need 1. The footnote
    // follows the number of questions as well: "this choice" for one, "either" for two, and an
    // explanation when there is none.
    const std::vector<Case> cases = {
        {false, false, {}, 0,
         "This copy of Velmora has nowhere to send usage data or crash reports, so it sends neither and there is "
         "nothing to choose here."},
        {true, false, {"onboarding.sharing.usage.share", "onboarding.sharing.usage.not-now"}, 0,
         "Never sent: anything you copy or your file names. You can change this choice in Settings at any time."},
        {true, true,
         {"onboarding.sharing.usage.share", "onboarding.sharing.usage.not-now", "onboarding.sharing.crash.share",
          "onboarding.sharing.crash.not-now"},
         1, "Never sent: anything you copy or file names. Change either in Settings at any time."},
    };
    for (const auto& c : cases) {
        // Built inside the loop so that each case sets its options on a new rig before opening the
        // screen.
        CardsScreenRig<OnboardingSharingScreen> rig;
        rig.flow.options.offersUsage = c.usage;
        rig.flow.options.offersCrashReports = c.crash;
        auto& screen = rig.open(OnboardingStep::sharing);
        // Needed before the visibility checks: Qt reports a widget as visible only once its window
        // and all its parents are shown.
        rig.show();
        const auto buttons = screen.findChildren<OnboardingSharingButton*>();
        EXPECT_EQ(objectNamesOf(std::vector<OnboardingSharingButton*>(buttons.begin(), buttons.end())), c.buttons)
            << c.usage << c.crash;
        // With no question to ask, the whole card is hidden while the footnote stays, since it
        // then carries the only explanation on the screen.
        EXPECT_EQ(screen.sharingCard()->isVisible(), !c.buttons.empty());
        EXPECT_EQ(screen.findChildren<QWidget*>("onboarding.sharing.divider").size(), c.dividers);
        EXPECT_EQ(screen.footnote()->text().toStdString(), c.footnote);
        EXPECT_TRUE(screen.footnote()->isVisible());
        EXPECT_TRUE(screen.footnote()->wordWrap());
        for (auto* button : buttons) EXPECT_FALSE(button->isSelected()) << "nothing answered yet";
    }
}

TEST_F(OnboardingSharingScreenTest, AnAnswerIsWrittenAtOnceAndTheLastPressWins) {
    CardsScreenRig<OnboardingSharingScreen> rig;
    rig.flow.options.offersUsage = true;
    auto& screen = rig.open(OnboardingStep::sharing);
    rig.show();
    auto* row = screen.sharingCard()->rows().at(0);
    // Measured before any answer, while neither button has a checkmark. The width check near the
    // end of this test compares against it.
    const int shareWidthUnanswered = row->shareButton()->sizeHint().width();

    clickWidget(*row->notNowButton());
    EXPECT_EQ(rig.flow.defaults->boolForKey(usageKey), false);
    // A refusal is stored as a real value. An absent key would mean the question was never
    // answered, which is a different state from "no".
    EXPECT_TRUE(rig.flow.defaults->objectForKey(usageKey));
    // The scope number is written beside the answer for a refusal as well as for consent, so it
    // reads 2 after both presses.
    EXPECT_EQ(rig.flow.defaults->integerForKey(scopeKey), 2);
    EXPECT_TRUE(row->notNowButton()->isSelected());
    EXPECT_FALSE(row->shareButton()->isSelected());

    clickWidget(*row->shareButton());
    EXPECT_EQ(rig.flow.defaults->boolForKey(usageKey), true);
    EXPECT_EQ(rig.flow.defaults->integerForKey(scopeKey), 2);
    EXPECT_TRUE(row->shareButton()->isSelected());
    EXPECT_FALSE(row->notNowButton()->isSelected());
    // The card holds no crash question in this form, and its key stays unwritten.
    EXPECT_FALSE(rig.flow.defaults->objectForKey(crashKey));

    // The selected capsule is drawn on `chipFill` and outlined in `accent`; the other on `card`.
    const auto& palette = OnboardingPalette::light();
    auto* share = row->shareButton();
    // At half height a capsule's rounded end reaches furthest left, so x = 6 already lies in the
    // fill, past the outline.
    EXPECT_TRUE(colorNear(pixel(*share, 6, share->height() / 2), qColor(palette.chipFill)));
    EXPECT_TRUE(colorNear(share->capsuleOutline(), qColor(palette.accent)));
    auto* notNow = row->notNowButton();
    EXPECT_TRUE(colorNear(pixel(*notNow, 6, notNow->height() / 2), qColor(palette.card)));
    EXPECT_TRUE(colorNear(notNow->capsuleOutline(), qColor(palette.cardLine)));
    // The size hint has to change with the selection: a selected button is 9 + 4 = 13 wider than
    // it was unanswered.
    EXPECT_EQ(share->sizeHint().width(), shareWidthUnanswered + 9 + 4) << "the checkmark takes room before the title";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(share);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Share");
    // The selection also has to reach assistive technology, which can't see the fill or the
    // outline.
    EXPECT_TRUE(element->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(notNow)->state().selected);
}

TEST_F(OnboardingSharingScreenTest, EachQuestionWritesItsOwnKeyAndEarlierAnswersShowChosen) {
    CardsScreenRig<OnboardingSharingScreen> rig;
    rig.flow.options.offersUsage = true;
    rig.flow.options.offersCrashReports = true;
    // An earlier answer consists of two stored values, the consent and its scope of 2, and both
    // are in place before the screen opens. The crash question gets no stored value, so neither of
    // its buttons comes up selected.
    rig.flow.defaults->set(usageKey, DefaultsValue(true));
    rig.flow.defaults->set(scopeKey, DefaultsValue(2));
    auto& screen = rig.open(OnboardingStep::sharing);
    auto* usage = screen.sharingCard()->rows().at(0);
    auto* crash = screen.sharingCard()->rows().at(1);
    EXPECT_TRUE(usage->shareButton()->isSelected());
    EXPECT_FALSE(crash->shareButton()->isSelected());
    EXPECT_FALSE(crash->notNowButton()->isSelected());

    clickWidget(*crash->notNowButton());
    EXPECT_EQ(rig.flow.defaults->boolForKey(crashKey), false);
    EXPECT_TRUE(rig.flow.defaults->objectForKey(crashKey));
    EXPECT_EQ(rig.flow.defaults->boolForKey(usageKey), true) << "the usage answer is left as it was";
    EXPECT_TRUE(crash->notNowButton()->isSelected());
    EXPECT_TRUE(usage->shareButton()->isSelected());
    // Pressing the chosen answer again writes it again.
    rig.flow.defaults->removeObject(crashKey);
    // The key was removed just before this press, so only a new write can bring it back. Without
    // the removal the old value would satisfy the check even if the press did nothing.
    clickWidget(*crash->notNowButton());
    EXPECT_TRUE(rig.flow.defaults->objectForKey(crashKey));

    // Both rows have a button named just "Share", so the row itself is a group named after its
    // question, which tells the two apart.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(usage);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Usage data");
}

TEST_F(OnboardingSharingScreenTest, TheCardSelectsOnlyWhatItsOwnerPassesBack) {
    OnboardingSharingCard card(OnboardingPalette::light());
    std::vector<bool> pressed;
    OnboardingSharingStep::Question question{"Usage data", "What is sent.", "onboarding.sharing.usage"};
    // A row is given its question, the current answer and a callback for presses. An answer of
    // true selects "Share" and false selects "Not now".
    card.setRows({{question, true, [&](bool value) { pressed.push_back(value); }}});
    auto* row = card.rows().at(0);
    clickWidget(*row->notNowButton());
    clickWidget(*row->shareButton());
    EXPECT_EQ(pressed, (std::vector<bool>{false, true})) << "each press is reported, the selected one too";
    EXPECT_TRUE(row->shareButton()->isSelected()) << "nothing moves until the owner says so";
    EXPECT_FALSE(row->notNowButton()->isSelected());
    card.setRows({{question, false, [&](bool value) { pressed.push_back(value); }}});
    // Compares pointers: the row has to be updated in place. A replaced row would take its buttons
    // with it, and Qt drops the keyboard focus when the focused widget is destroyed.
    EXPECT_EQ(card.rows().at(0), row) << "the same question keeps its row";
    EXPECT_TRUE(row->notNowButton()->isSelected());
    EXPECT_FALSE(row->shareButton()->isSelected());
}

TEST_F(OnboardingSharingScreenTest, KeyboardAnswersEveryQuestion) {
    CardsScreenRig<OnboardingSharingScreen> rig;
    rig.flow.options.offersUsage = true;
    rig.flow.options.offersCrashReports = true;
    rig.open(OnboardingStep::sharing);
    rig.show();
    EXPECT_EQ(tabOrder(*rig.window),
              (std::vector<std::string>{"onboarding.sharing.usage.share", "onboarding.sharing.usage.not-now",
                                        "onboarding.sharing.crash.share", "onboarding.sharing.crash.not-now"}));
    // Round again to the first: Space on "Share", then Tab, Tab, Space on the crash "Share".
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "onboarding.sharing.usage.share");
    typeKey(Qt::Key_Space);
    EXPECT_EQ(rig.flow.defaults->boolForKey(usageKey), true);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "onboarding.sharing.usage.share") << "answering keeps the focus";
    typeKey(Qt::Key_Tab);
    typeKey(Qt::Key_Tab);
    typeKey(Qt::Key_Space);
    EXPECT_EQ(rig.flow.defaults->boolForKey(crashKey), true);
}

} // namespace
} // namespace velmora::testing
