/*
 * Checks the sync step of onboarding: which rows the choice card offers for a given availability,
 * how a press or the keyboard changes the model's choice, and how the rows then look and read.
 * Availability comes from an override in the flow's options or, without one, from the flow's live
 * value. It decides the number of rows, their titles and whether they are enabled, while the
 * choice itself is held by the model. The two are independent, so a choice can outlast the row
 * that offered it.
 */
#include "OnboardingCardsViewRig.hpp"

#include "app/onboarding/views/OnboardingSyncChoiceCard.hpp"
#include "app/onboarding/views/OnboardingSyncScreen.hpp"

#include <QAccessible>

namespace velmora::testing {
namespace {

using OnboardingViewSupport::qColor;
using Choice = OnboardingSyncChoice;

class OnboardingSyncScreenTest : public OnboardingLookViewTest {};

// Expected both as the row's detail and as its tooltip, so the two have to carry the same wording.
const char* const adminPolicyText = "Turned off by your organization's admin policy.";

// The bools are positional: accounts first, then the admin's permission, then whether sync is
// already on, which is false unless given.
OnboardingSyncAvailability syncAvailabilityOf(bool accounts, bool admin, bool alreadyOn = false) {
    OnboardingSyncAvailability availability;
    availability.isAccountEnabled = accounts;
    availability.isCloudSyncAllowedByAdmin = admin;
    availability.isSyncAlreadyOn = alreadyOn;
    return availability;
}

TEST_F(OnboardingSyncScreenTest, RowsFollowTheAvailabilityTheWindowWasGiven) {
    struct Case {
        const char* name;
        OnboardingSyncAvailability availability;
        std::vector<std::string> titles;
        std::vector<bool> enabled;
    };
    // Without accounts a single row remains, and its title depends on whether sync is already on.
    // A forbidding admin doesn't remove the account row: it stays in second place, disabled.
    const std::vector<Case> cases = {
        {"accounts off", syncAvailabilityOf(false, true), {"Keep everything on this computer"}, {true}},
        {"accounts off, sync on", syncAvailabilityOf(false, true, true), {"Keep my current sync setting"}, {true}},
        {"allowed",
         syncAvailabilityOf(true, true),
         {"Keep everything on this computer", "Sync with a Velmora account"},
         {true, true}},
        {"admin forbids",
         syncAvailabilityOf(true, false),
         {"Keep everything on this computer", "Sync with a Velmora account"},
         {true, false}},
    };
    for (const auto& c : cases) {
        CardsScreenRig<OnboardingSyncScreen> rig;
        // The live availability says something else: the override must win.
        rig.flow.live = syncAvailabilityOf(!c.availability.isAccountEnabled, true);
        // Live accounts are set to the opposite of the case, so reading the live value would
        // change the number of rows. For "accounts off" the live value has accounts on and would
        // give two rows instead of one.
        rig.flow.options.syncAvailability = c.availability;
        auto& screen = rig.open(OnboardingStep::sync);
        const auto& rows = screen.choiceCard()->rows();
        // Has to stop the test on a mismatch, because the loop uses the row index to read the
        // expected titles and enabled flags and would run past their end.
        ASSERT_EQ(rows.size(), c.titles.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->text().toStdString(), c.titles[i]) << c.name;
            EXPECT_EQ(rows[i]->isEnabled(), c.enabled[i]) << c.name;
            // The tooltip is empty exactly when the row is enabled, as it serves to give the
            // reason for a disabled one.
            EXPECT_EQ(rows[i]->toolTip().isEmpty(), c.enabled[i]) << c.name;
        }
        EXPECT_EQ(rows[0]->objectName(), "onboarding.sync.keep-local") << c.name;
        if (rows.size() > 1) {
            EXPECT_EQ(rows[1]->objectName(), "onboarding.sync.account") << c.name;
        }
    }
}

TEST_F(OnboardingSyncScreenTest, PressingARowChoosesItAndTheCardShowsTheChoice) {
    CardsScreenRig<OnboardingSyncScreen> rig;
    auto& screen = rig.open(OnboardingStep::sync);
    rig.show();
    auto* keep = screen.choiceCard()->rows().at(0);
    auto* account = screen.choiceCard()->rows().at(1);
    // Nothing has been chosen yet, so this is the starting choice: keeping everything local.
    EXPECT_TRUE(keep->isSelected());
    EXPECT_FALSE(account->isSelected());
    // An invalid QColor stands for no background at all, so an unselected row lets the card show
    // through.
    EXPECT_FALSE(account->backgroundColor().isValid());

    clickWidget(*account);
    EXPECT_EQ(rig.model().syncChoice(), Choice::velmoraAccount);
    // The same row widgets now show the new selection (nothing was rebuilt).
    ASSERT_EQ(screen.choiceCard()->rows().at(1), account);
    EXPECT_TRUE(account->isSelected());
    EXPECT_FALSE(keep->isSelected());
    const auto& palette = OnboardingPalette::light();
    // Sampled at the middle of the width, 3 pixels above the bottom edge, to read the fill rather
    // than the text.
    EXPECT_TRUE(colorNear(pixel(*account, account->width() / 2, account->height() - 3), qColor(palette.chipFill)));
    EXPECT_TRUE(colorNear(account->iconColor(), qColor(palette.accent)));
    EXPECT_TRUE(colorNear(keep->iconColor(), qColor(palette.muted)));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(account);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().checked);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), account->row().title + ", " + account->row().detail);

    // Pressing the selected row again keeps it.
    clickWidget(*account);
    EXPECT_EQ(rig.model().syncChoice(), Choice::velmoraAccount);
    clickWidget(*keep);
    EXPECT_EQ(rig.model().syncChoice(), Choice::keepOnThisMac);
    EXPECT_FALSE(rig.flow.defaults->objectForKey("sync.accountChosenAtFirstRun")) << "the step itself writes nothing";
}

TEST_F(OnboardingSyncScreenTest, AnUnavailableRowRefusesAndSaysWhy) {
    CardsScreenRig<OnboardingSyncScreen> rig;
    rig.flow.options.syncAvailability = syncAvailabilityOf(true, false);
    auto& screen = rig.open(OnboardingStep::sync);
    rig.show();
    auto* account = screen.choiceCard()->rows().at(1);
    // The row is disabled, so the click must leave the model on its starting choice.
    clickWidget(*account);
    EXPECT_EQ(rig.model().syncChoice(), Choice::keepOnThisMac);
    EXPECT_EQ(account->row().detail, adminPolicyText);
    EXPECT_EQ(account->toolTip().toStdString(), adminPolicyText);
    const auto& palette = OnboardingPalette::light();
    EXPECT_TRUE(colorNear(account->titleColor(), qColor(palette.muted)));
    // The reason is drawn at full strength, not faded like a disabled control: the title's muted
    // colour appears in the row's pixels.
    const QImage image = drawn(*account);
    // The search skips the 30 leftmost columns. An unselected row's icon is muted too, and icon
    // pixels there could satisfy the search without any text being drawn. It ends at the first
    // pixel within a tolerance of 6.
    bool mutedInk = false;
    for (int y = 0; y < image.height() && !mutedInk; ++y) {
        for (int x = 30; x < image.width() && !mutedInk; ++x) mutedInk = colorNear(image.pixelColor(x, y), qColor(palette.muted), 6);
    }
    EXPECT_TRUE(mutedInk);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(account);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().disabled);
    keepPicture(*rig.window, "onboarding-cards-sync-admin-forbids");
    // Either form means that no action is offered: no action interface, or one with an empty list.
    // Assistive technology then can't press a row that the mouse can't.
    EXPECT_TRUE(element->actionInterface() == nullptr || element->actionInterface()->actionNames().isEmpty());
}

TEST_F(OnboardingSyncScreenTest, AChoiceThePolicyRulesOutStillShowsSelected) {
    CardsScreenRig<OnboardingSyncScreen> rig;
    // The choice is set before the screen opens, together with an availability that forbids it. A
    // press couldn't produce this state, since the row would refuse it.
    rig.flow.options.syncChoice = Choice::velmoraAccount;
    rig.flow.options.syncAvailability = syncAvailabilityOf(true, false);
    auto& screen = rig.open(OnboardingStep::sync);
    auto* account = screen.choiceCard()->rows().at(1);
    // The window isn't shown in this test, so the row is given a size by hand: 400 wide and as
    // high as its text needs at that width. The pixel check below depends on it.
    account->resize(400, account->heightForWidth(400));
    const auto& palette = OnboardingPalette::light();
    EXPECT_TRUE(account->isSelected());
    EXPECT_FALSE(account->isAvailable());
    // For the icon, being selected counts for more than being unavailable: it is in the accent
    // colour although the row can't be pressed.
    EXPECT_TRUE(colorNear(account->iconColor(), qColor(palette.accent)));
    EXPECT_TRUE(colorNear(pixel(*account, account->width() / 2, account->height() - 3), qColor(palette.chipFill)));
}

TEST_F(OnboardingSyncScreenTest, KeyboardReachesTheAvailableRowsAndSpaceChooses) {
    {
        // Each part has its own rig in its own scope, so the first window and its focus are gone
        // before the second one is opened.
        CardsScreenRig<OnboardingSyncScreen> rig;
        rig.open(OnboardingStep::sync);
        rig.show();
        EXPECT_EQ(tabOrder(*rig.window), (std::vector<std::string>{"onboarding.sync.keep-local", "onboarding.sync.account"}));
        // The focus is on the keep row again after going round; Tab once more to the account row.
        typeKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "onboarding.sync.account");
        typeKey(Qt::Key_Space);
        EXPECT_EQ(rig.model().syncChoice(), Choice::velmoraAccount);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "onboarding.sync.account") << "the focus stays on the row";
        typeKey(Qt::Key_Backtab);
        typeKey(Qt::Key_Space);
        EXPECT_EQ(rig.model().syncChoice(), Choice::keepOnThisMac);
    }
    {
        // An option the policy rules out is passed over.
        CardsScreenRig<OnboardingSyncScreen> rig;
        rig.flow.options.syncAvailability = syncAvailabilityOf(true, false);
        rig.open(OnboardingStep::sync);
        rig.show();
        EXPECT_EQ(tabOrder(*rig.window), (std::vector<std::string>{"onboarding.sync.keep-local"}));
    }
}

TEST_F(OnboardingSyncScreenTest, ARowShrinksWhilePressedUnlessMotionIsReduced) {
    for (bool reduceMotion : {false, true}) {
        CardsScreenRig<OnboardingSyncScreen> rig;
        auto& screen = rig.open(OnboardingStep::sync);
        // Set on the window before the press, which is when the row has to decide whether to
        // animate.
        OnboardingViewSupport::setReduceMotion(rig.window.get(), reduceMotion);
        rig.show();
        auto* keep = screen.choiceCard()->rows().at(0);
        const QColor fill = qColor(OnboardingPalette::light().chipFill);
        const int y = keep->height() / 2;
        // The starting choice makes this row the selected one, so it has a fill to look for.
        // Without this check, the later test for an almost transparent pixel would also pass on a
        // row that never had a fill.
        ASSERT_TRUE(colorNear(pixel(*keep, 3, y), fill)) << "the selected row's background reaches its left edge";

        const QPointF centre = QRectF(keep->rect()).center();
        // Press and release are sent as separate events so that the row can be examined while it
        // is held down.
        QMouseEvent press(QEvent::MouseButtonPress, centre, keep->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(keep, &press);
        if (reduceMotion) {
            QApplication::processEvents();
            EXPECT_DOUBLE_EQ(keep->currentScale(), 1.0);
            EXPECT_TRUE(colorNear(pixel(*keep, 3, y), fill)) << "nothing moves under reduce motion";
        } else {
            // The animation runs in real time, so the test waits for full progress before it
            // measures the scale.
            ASSERT_TRUE(waitFor([&] { return keep->pressProgress() >= 1.0; }));
            // A scale of 0.97 about the centre frees 1.5% of the width on each side. For a row 400
            // wide that is 6, so x = 3 falls outside the fill.
            EXPECT_NEAR(keep->currentScale(), 0.97, 1e-9);
            // Drawn at 0.97 about the centre: the left edge comes in by about 6 points.
            EXPECT_LT(pixel(*keep, 3, y).alpha(), 40);
        }
        // The held buttons are given as none because Qt describes the state after the release
        // here, whereas the press above lists the left button.
        QMouseEvent release(QEvent::MouseButtonRelease, centre, keep->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(keep, &release);
    }
}

TEST_F(OnboardingSyncScreenTest, NewAvailabilityRetitlesTheRowsAndKeepsTheChoice) {
    CardsScreenRig<OnboardingSyncScreen> rig;
    auto& screen = rig.open(OnboardingStep::sync);
    // The choice is made while the account row is still offered. Only afterwards does the
    // availability change.
    rig.model().chooseSync(Choice::velmoraAccount);
    // The live availability read again at the next drawing: accounts now off.
    rig.flow.live = syncAvailabilityOf(false, true);
    screen.refresh();
    ASSERT_EQ(screen.choiceCard()->rows().size(), 1u);
    // Losing the row doesn't reset the choice. The remaining row stays unselected, as it isn't
    // what the model holds.
    EXPECT_EQ(rig.model().syncChoice(), Choice::velmoraAccount);
    EXPECT_FALSE(screen.choiceCard()->rows().at(0)->isSelected());
}

} // namespace
} // namespace velmora::testing
