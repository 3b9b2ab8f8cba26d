/*
 * Drives the finish step through its real flow model and compares what the screen shows with the
 * model and with the in-memory login item. The tests set the rig's starting conditions before
 * open(), then show the window, then click, type or change the model. Model changes reach the
 * screen through the observer that the rig installs, so most checks follow an action directly.
 * State changed behind the model's back needs an explicit refresh.
 */
#include "OnboardingCardsViewRig.hpp"

#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/views/FirstItemCardView.hpp"
#include "app/onboarding/views/OnboardingFinishScreen.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <gmock/gmock.h>

#include <QAccessible>
#include <QLabel>

namespace velmora::testing {
namespace {

using OnboardingViewSupport::qColor;
using Status = LaunchAtLoginManaging::Status;

class OnboardingFinishScreenTest : public OnboardingLookViewTest {};

// The finish step's pictures: the open vault mark over the card of the history's newest clip,
// whose look at the history decides what the screen reader is told; with nothing saved, or no
// history to ask, the card invites a first copy.
TEST_F(OnboardingFinishScreenTest, TheFirstItemCardShowsTheNewestSavedClipAndTheAnnouncementFollowsIt) {
    // One row per state of the history. The first row also covers trimming: "  Ship the redesign
    // " is saved with outer spaces and shown as "Ship the redesign".
    struct Case {
        const char* name;
        bool withHistory;
        const char* saved; // null: the history is empty
        const char* shown;
        const char* announced;
    };
    const std::vector<Case> cases = {
        {"a saved text", true, "  Ship the redesign  ", "Ship the redesign",
         "announce Your vault is open. Your most recent copy is saved as your first item."},
        {"an empty history", true, nullptr, "", "announce Your vault is open. Copy anything and it will land here."},
        {"no history at all", false, nullptr, "", "announce Your vault is open. Copy anything and it will land here."},
    };
    for (const auto& c : cases) {
        CardsScreenRig<OnboardingFinishScreen> rig;
        // With motion reduced, the mark can be compared with its open pose right after show(),
        // with no wait for an animation.
        rig.flow.options.reduceMotion = true;
        rig.flow.withHistory = c.withHistory;
        // For a null the rig's newest clip stays unset, which stands for an empty history and
        // differs from having no history at all.
        if (c.saved != nullptr) rig.flow.newestClip = FirstHistoryClip{c.saved};
        auto& screen = rig.open(OnboardingStep::finish);
        rig.show();
        auto* mark = dynamic_cast<VaultMarkView*>(screen.vaultMark()->illustration());
        ASSERT_NE(mark, nullptr) << c.name;
        EXPECT_EQ(mark->model().pose(), VaultMarkPose::of(VaultMarkPhase::open)) << c.name;
        auto* card = dynamic_cast<FirstItemCardView*>(screen.firstItemCard()->illustration());
        ASSERT_NE(card, nullptr) << c.name;
        EXPECT_TRUE(card->isVisible()) << c.name;
        EXPECT_EQ(card->model().shownText(), c.shown) << c.name;
        // The journal may hold other entries as well, so only the presence of the announcement is
        // checked, not its place.
        EXPECT_THAT(rig.flow.journal, ::testing::Contains(c.announced)) << c.name;
    }
}

TEST_F(OnboardingFinishScreenTest, TheSwitchWritesThroughTheModelAndShowsWhyItFailed) {
    // `on` is what both the model and the switch should say after one click, and `after` is the
    // login item's own status. Without a manager the item is never reached, so it stays
    // notRegistered although enabling was not told to fail.
    struct Case {
        const char* name;
        bool withManager;
        bool enableFails;
        bool on;
        Status after;
        bool notice;
    };
    const std::vector<Case> cases = {
        {"registers", true, false, true, Status::enabled, false},
        {"the system refuses", true, true, false, Status::notRegistered, true},
        {"no login item here", false, false, false, Status::notRegistered, true},
    };
    for (const auto& c : cases) {
        CardsScreenRig<OnboardingFinishScreen> rig;
        rig.flow.withLaunchAtLogin = c.withManager;
        rig.flow.login.enableFails = c.enableFails;
        auto& screen = rig.open(OnboardingStep::finish);
        rig.show();
        VLSwitch* toggle = screen.launchAtLoginSwitch();
        // The starting state matters: the click below has to be an attempt to switch on, and a
        // notice seen afterwards has to come from that click.
        EXPECT_FALSE(toggle->isChecked()) << c.name;
        EXPECT_FALSE(screen.failureNotice()->isVisible()) << c.name;

        // The press and release are delivered synchronously, so the results can be read on the
        // next line. In the refused case the switch must be off again by then, with the notice
        // visible.
        clickWidget(*toggle);
        EXPECT_EQ(rig.model().finish().launchAtLogin(), c.on) << c.name;
        EXPECT_EQ(toggle->isChecked(), c.on) << c.name;
        EXPECT_EQ(rig.flow.login.current, c.after) << c.name;
        EXPECT_EQ(screen.failureNotice()->isVisible(), c.notice) << c.name;
        if (c.notice) {
            // The notice is an optional that the next line dereferences, so the test has to stop
            // here if it is empty.
            ASSERT_TRUE(rig.model().finish().launchAtLoginNotice()) << c.name;
            EXPECT_EQ(screen.failureNotice()->text().toStdString(), *rig.model().finish().launchAtLoginNotice()) << c.name;
            EXPECT_FALSE(screen.failureNotice()->text().isEmpty()) << c.name;
        }
        // No row ends in requiresApproval, so a failure must not bring up the approval notice.
        EXPECT_FALSE(screen.approvalNotice()->isVisible()) << c.name;
    }
    // The notice goes once a later change succeeds.
    CardsScreenRig<OnboardingFinishScreen> rig;
    rig.flow.login.enableFails = true;
    auto& screen = rig.open(OnboardingStep::finish);
    rig.show();
    clickWidget(*screen.launchAtLoginSwitch());
    ASSERT_TRUE(screen.failureNotice()->isVisible());
    // The first click failed and left the switch off, so the second is again an attempt to enable,
    // this time one that succeeds.
    rig.flow.login.enableFails = false;
    clickWidget(*screen.launchAtLoginSwitch());
    EXPECT_TRUE(screen.launchAtLoginSwitch()->isChecked());
    EXPECT_FALSE(screen.failureNotice()->isVisible());
}

TEST_F(OnboardingFinishScreenTest, ALoginItemAwaitingApprovalShowsOnWithTheNoticeAndItsLink) {
    CardsScreenRig<OnboardingFinishScreen> rig;
    rig.flow.login.current = Status::requiresApproval;
    // Set along with the current status so that an enable made while the step opens does not move
    // the item on to another status.
    rig.flow.login.afterEnable = Status::requiresApproval;
    auto& screen = rig.open(OnboardingStep::finish);
    rig.show();
    EXPECT_TRUE(screen.launchAtLoginSwitch()->isChecked());
    EXPECT_TRUE(screen.approvalNotice()->isVisible());
    EXPECT_FALSE(screen.failureNotice()->isVisible());
    EXPECT_EQ(screen.openLoginItemsLink()->text(), "Open Login Items\u2026");
    clickWidget(*screen.openLoginItemsLink());
    // Opening the step may have recorded calls already, so only the latest one is compared.
    EXPECT_EQ(rig.flow.login.calls.back(), "openLoginItems");
    EXPECT_TRUE(screen.approvalNotice()->isVisible()) << "the link changes no state";

    // Without a login item the link cannot open anything, and says so.
    CardsScreenRig<OnboardingFinishScreen> bare;
    // clickWidget sends its events straight to the link, so this part does not depend on the
    // approval notice around it being visible.
    bare.flow.withLaunchAtLogin = false;
    auto& bareScreen = bare.open(OnboardingStep::finish);
    bare.show();
    clickWidget(*bareScreen.openLoginItemsLink());
    EXPECT_TRUE(bareScreen.failureNotice()->isVisible());
}

TEST_F(OnboardingFinishScreenTest, TheLinesFollowTheShortcutAndTheSyncChoice) {
    CardsScreenRig<OnboardingFinishScreen> rig;
    auto& screen = rig.open(OnboardingStep::finish);
    rig.show();
    EXPECT_EQ(screen.shortcutLineText(), "Everything you copy lands here now. Press Ctrl+Alt+V anytime to bring it up.");
    EXPECT_FALSE(screen.nextStepCaption()->isVisible());

    // No refresh is called here: the model's change observer updates the screen, so this also
    // checks that the choice is reported. The same goes for clearing the shortcut below.
    rig.model().chooseSync(OnboardingSyncChoice::velmoraAccount);
    EXPECT_TRUE(screen.nextStepCaption()->isVisible());
    EXPECT_EQ(screen.nextStepCaption()->text(),
              "Settings opens next, so you can sign in or create your account. Sync turns on once you're signed in.");

    rig.model().keyboard().clearShortcut();
    EXPECT_EQ(screen.shortcutLineText(),
              "Everything you copy lands here now. Set a shortcut in Settings to bring it up anytime.");

    // Accounts switched off: the caption goes, whatever was chosen.
    rig.flow.live.isAccountEnabled = false;
    // The flag was changed directly and not through the model, so no observer ran and the screen
    // has to be refreshed by hand.
    screen.refresh();
    EXPECT_FALSE(screen.nextStepCaption()->isVisible());
}

TEST_F(OnboardingFinishScreenTest, KeyboardReachesTheSwitchAndSpaceFlipsIt) {
    CardsScreenRig<OnboardingFinishScreen> rig;
    auto& screen = rig.open(OnboardingStep::finish);
    rig.show();
    // The link to the login items is no Tab stop while its notice is hidden, which leaves one
    // name.
    EXPECT_EQ(tabOrder(*rig.window), (std::vector<std::string>{"onboarding.launch-at-login-toggle"}));
    // tabOrder ends with the focus where it began: the first Tab lands on the switch, the second
    // comes back to it and stops the loop. The space key below relies on that, since typeKey sends
    // to the focused widget.
    ASSERT_EQ(QApplication::focusWidget(), screen.launchAtLoginSwitch());
    typeKey(Qt::Key_Space);
    EXPECT_TRUE(rig.model().finish().launchAtLogin());
    EXPECT_EQ(rig.flow.login.current, Status::enabled);
    // The second press has to unregister the item as well, not just turn the switch back.
    typeKey(Qt::Key_Space);
    EXPECT_FALSE(rig.model().finish().launchAtLogin());
    EXPECT_EQ(rig.flow.login.current, Status::notRegistered);

    CardsScreenRig<OnboardingFinishScreen> waiting;
    waiting.flow.login.current = Status::requiresApproval;
    waiting.flow.login.afterEnable = Status::requiresApproval;
    waiting.open(OnboardingStep::finish);
    waiting.show();
    // With approval pending the link is visible and joins the Tab order after the switch.
    EXPECT_EQ(tabOrder(*waiting.window),
              (std::vector<std::string>{"onboarding.launch-at-login-toggle", "onboarding.finish.open-login-items"}));
}

TEST_F(OnboardingFinishScreenTest, TheSwitchIsNamedAndTintedWithTheOnboardingAccent) {
    for (const OnboardingPalette* palette : {&OnboardingPalette::light(), &OnboardingPalette::dark()}) {
        CardsScreenRig<OnboardingFinishScreen> rig;
        // Starts with the switch on, since the accent is looked for on the track of a checked
        // switch.
        rig.flow.login.current = Status::enabled;
        auto& screen = rig.open(OnboardingStep::finish, *palette);
        rig.show();
        VLSwitch* toggle = screen.launchAtLoginSwitch();
        ASSERT_TRUE(toggle->isChecked());
        // The whole list is compared, so a second enable or any other call to the login item while
        // the step opens would fail here.
        EXPECT_EQ(rig.flow.login.calls, (std::vector<std::string>{"enable"})) << "applied once, registering nothing new";
        // Left of the knob, inside the track.
        EXPECT_TRUE(colorNear(pixel(*toggle, 6, toggle->height() / 2), qColor(palette->accent), 4));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), "Start automatically at login");
    }
}

} // namespace
} // namespace velmora::testing
