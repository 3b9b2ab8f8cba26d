/*
 * Drives PasteHelper with a permission switch, a recording poster, fake windows and in-memory
 * settings, and reads back what it reports. Paste outcomes travel over the PasteRoad and guide
 * requests over the NotificationCenter, but both end in the one list of reports, so a test can
 * check their order as well as their number. The last test leaves the helper out and speaks to the
 * road directly, through the interfaces the history uses.
 */
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/shell/paste/PasteHelper.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/paste/PasteFakes.hpp"
#include "tests/app/paste/RecordingPasteReceiver.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

const unsigned ctrl = KeyCombination::control;
const unsigned ctrlShift = KeyCombination::control | KeyCombination::shift;

// The order of the members matters. The list, the center and the road come before the receiver and
// the observer that are built on them, and since destruction runs in reverse, those two go before
// the list they write to.
class PasteHelperTest : public ::testing::Test {
protected:
    // The permission lambda reads the member when it is called, so a test sets the switch rather
    // than passing a value. It captures the fixture, so the helper must not outlive the test. A
    // null poster stands for a system with no way to send keystrokes.
    PasteHelper helper(PasteKeystrokePoster* keystrokes) {
        return PasteHelper({[this] { return allowed; }, keystrokes, &windows, *settings, center, road});
    }
    // The outcomes reported so far ("pasted"/"not pasted") and the guide requests ("guide").
    std::vector<std::string> reports;
    NotificationCenter center;
    PasteRoad road;
    RecordingPasteReceiver confirmations{road, reports};
    ObservationToken guides = center.addObserver(AppNotifications::accessibilityGuideRequested,
                                                 [this](const Notification&) { reports.push_back("guide"); });
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    RecordingKeystrokePoster poster;
    FakeTargetWindows windows;
    bool allowed = true;
};

TEST_F(PasteHelperTest, AnAllowedPastePressesAndReleasesCtrlVOnceAndReportsSuccess) {
    windows.front = FakeTargetWindows::window(7, "org.gnome.TextEditor", 40, "Gnome-text-editor");
    helper(&poster).postSyntheticCommandV();
    // The first field is true for the press and false for the release. Comparing the whole vector
    // also rules out a second press.
    EXPECT_EQ(poster.posted, (std::vector<PasteKeyEvent>{{true, ctrl}, {false, ctrl}}));
    EXPECT_EQ(reports, std::vector<std::string>{"pasted"});
}

TEST_F(PasteHelperTest, ATerminalInFrontGetsCtrlShiftV) {
    // The class name is what makes this window a terminal. Shift is then expected on the release
    // as well as on the press, because terminals commonly keep plain Ctrl+V for themselves.
    windows.front = FakeTargetWindows::window(9, "xfce4-terminal", 41, "Xfce4-Terminal");
    helper(&poster).postSyntheticCommandV();
    EXPECT_EQ(poster.posted, (std::vector<PasteKeyEvent>{{true, ctrlShift}, {false, ctrlShift}}));
    EXPECT_EQ(reports, std::vector<std::string>{"pasted"});
}

TEST_F(PasteHelperTest, AKeystrokeThatCannotBeSentIsReportedAsAFailedPaste) {
    struct Case {
        const char* name;
        std::optional<int> refuseFrom;
        std::size_t posted;
    };
    // The poster counts attempts from 0. Refusing from 0 stops the press, so nothing is recorded;
    // refusing from 1 lets the press through and stops the release, so one event is. Either way a
    // single failed paste is reported.
    const std::vector<Case> cases{{"the press is refused", 0, 0}, {"the release is refused", 1, 1}};
    for (const auto& c : cases) {
        // A new poster for each case, because the attempt count would otherwise carry over and
        // shift the index that is refused.
        RecordingKeystrokePoster refusing;
        refusing.refuseFrom = c.refuseFrom;
        reports.clear();
        helper(&refusing).postSyntheticCommandV();
        EXPECT_EQ(refusing.posted.size(), c.posted) << c.name;
        EXPECT_EQ(reports, std::vector<std::string>{"not pasted"}) << c.name;
    }
    reports.clear();
    auto withoutKeystrokes = helper(nullptr);
    withoutKeystrokes.postSyntheticCommandV();
    withoutKeystrokes.postSyntheticCommandV();
    EXPECT_EQ(reports, (std::vector<std::string>{"not pasted", "not pasted"})) << "no way to send keystrokes";
    // None of these failures is a missing permission: the guide is not offered.
    EXPECT_FALSE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
}

TEST_F(PasteHelperTest, WithoutPermissionNothingIsPressedAndTheGuideIsOfferedOnce) {
    allowed = false;
    auto paste = helper(&poster);
    paste.postSyntheticCommandV();
    // Checked between the two calls, so it is the first one that records the offer. The second
    // finds the flag set and reports just the failure.
    EXPECT_TRUE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
    paste.postSyntheticCommandV();
    EXPECT_TRUE(poster.posted.empty());
    EXPECT_EQ(reports, (std::vector<std::string>{"not pasted", "guide", "not pasted"}));
}

TEST_F(PasteHelperTest, AUserWhoSwitchedAutoPasteOffIsNeverSentToTheGuide) {
    allowed = false;
    // The switch has to be set to false explicitly: the test before this one leaves it unset and
    // does get the guide. The flag stays unset here, so the single offer is not used up.
    settings->set("enableAutoPaste", DefaultsValue(false));
    auto paste = helper(&poster);
    paste.postSyntheticCommandV();
    paste.postSyntheticCommandV();
    EXPECT_EQ(reports, (std::vector<std::string>{"not pasted", "not pasted"}));
    EXPECT_FALSE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
    // With permission the offer is not made either.
    settings->set("enableAutoPaste", DefaultsValue(true));
    // Auto-paste is on and no offer has been recorded, so the permission passed as true is the one
    // thing holding the guide back.
    PasteHelper::offerAccessibilityGuideOnceIfNeeded(true, *settings, center);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(PasteHelperTest, TheHistorysRequestsReachTheShellWithTheirRoute) {
    // A reference, so it also shows the requests made further down.
    const auto& routes = confirmations.routes;
    road.requestPaste(PasteRoute::popupAction);
    // The history asks through its seam: a slot or stack paste, and a paste that could not happen.
    PasteRequester& requester = road;
    PasteFeedback& feedback = road;
    requester.requestPaste(PasteRoute::automation);
    requester.requestPaste(PasteRoute::globalHotkey);
    feedback.playFailureHaptic();
    feedback.postFailedConfirmation();
    EXPECT_EQ(routes, (std::vector<PasteRoute>{PasteRoute::popupAction, PasteRoute::automation, PasteRoute::globalHotkey}));
    // One outcome in its default state comes from the failed confirmation; the haptic call adds
    // none.
    EXPECT_EQ(confirmations.outcomes, std::vector<PasteOutcome>{PasteOutcome{}});
}

} // namespace
} // namespace velmora::testing
