#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/shell/paste/PasteHelper.hpp"
#include "app/shell/paste/ShellPasteRequester.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/paste/PasteFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

const unsigned ctrl = KeyCombination::control;
const unsigned ctrlShift = KeyCombination::control | KeyCombination::shift;

class PasteHelperTest : public ::testing::Test {
protected:
    PasteHelper helper(PasteKeystrokePoster* keystrokes) {
        return PasteHelper({[this] { return allowed; }, keystrokes, &windows, *settings, center});
    }
    // The outcomes reported so far ("true"/"false") and the guide requests ("guide").
    std::vector<std::string> reports;
    NotificationCenter center;
    ObservationToken confirmations = center.addObserver(AppNotifications::pasteConfirmationRequested,
                                                        [this](const Notification& notification) {
                                                            const auto& success = notification.userInfo.at("success");
                                                            reports.push_back(success.get<bool>() ? "true" : "false");
                                                        });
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
    EXPECT_EQ(poster.posted, (std::vector<PasteKeyEvent>{{true, ctrl}, {false, ctrl}}));
    EXPECT_EQ(reports, std::vector<std::string>{"true"});
}

TEST_F(PasteHelperTest, ATerminalInFrontGetsCtrlShiftV) {
    windows.front = FakeTargetWindows::window(9, "xfce4-terminal", 41, "Xfce4-Terminal");
    helper(&poster).postSyntheticCommandV();
    EXPECT_EQ(poster.posted, (std::vector<PasteKeyEvent>{{true, ctrlShift}, {false, ctrlShift}}));
    EXPECT_EQ(reports, std::vector<std::string>{"true"});
}

TEST_F(PasteHelperTest, AKeystrokeThatCannotBeSentIsReportedAsAFailedPaste) {
    struct Case {
        const char* name;
        std::optional<int> refuseFrom;
        std::size_t posted;
    };
    const std::vector<Case> cases{{"the press is refused", 0, 0}, {"the release is refused", 1, 1}};
    for (const auto& c : cases) {
        RecordingKeystrokePoster refusing;
        refusing.refuseFrom = c.refuseFrom;
        reports.clear();
        helper(&refusing).postSyntheticCommandV();
        EXPECT_EQ(refusing.posted.size(), c.posted) << c.name;
        EXPECT_EQ(reports, std::vector<std::string>{"false"}) << c.name;
    }
    reports.clear();
    auto withoutKeystrokes = helper(nullptr);
    withoutKeystrokes.postSyntheticCommandV();
    withoutKeystrokes.postSyntheticCommandV();
    EXPECT_EQ(reports, (std::vector<std::string>{"false", "false"})) << "no way to send keystrokes";
    // None of these failures is a missing permission: the guide is not offered.
    EXPECT_FALSE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
}

TEST_F(PasteHelperTest, WithoutPermissionNothingIsPressedAndTheGuideIsOfferedOnce) {
    allowed = false;
    auto paste = helper(&poster);
    paste.postSyntheticCommandV();
    EXPECT_TRUE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
    paste.postSyntheticCommandV();
    EXPECT_TRUE(poster.posted.empty());
    EXPECT_EQ(reports, (std::vector<std::string>{"false", "guide", "false"}));
}

TEST_F(PasteHelperTest, AUserWhoSwitchedAutoPasteOffIsNeverSentToTheGuide) {
    allowed = false;
    settings->set("enableAutoPaste", DefaultsValue(false));
    auto paste = helper(&poster);
    paste.postSyntheticCommandV();
    paste.postSyntheticCommandV();
    EXPECT_EQ(reports, (std::vector<std::string>{"false", "false"}));
    EXPECT_FALSE(settings->boolForKey(PasteHelper::hasOfferedAccessibilityOnPasteFailureKey));
    // With permission the offer is not made either.
    settings->set("enableAutoPaste", DefaultsValue(true));
    PasteHelper::offerAccessibilityGuideOnceIfNeeded(true, *settings, center);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(PasteHelperTest, TheHistorysRequestsReachTheShellWithTheirRoute) {
    std::vector<PasteRoute> routes;
    auto token = center.addObserver(AppNotifications::pasteRequested, [&routes](const Notification& notification) {
        routes.push_back(PasteHelper::route(notification));
    });
    PasteHelper::requestPaste(PasteRoute::popupAction, center);
    // The history asks through its seam: a slot or stack paste, and a paste that could not happen.
    ShellPasteRequester history(center);
    PasteRequester& requester = history;
    PasteFeedback& feedback = history;
    requester.requestPaste(PasteRoute::automation);
    requester.requestPaste(PasteRoute::globalHotkey);
    feedback.playFailureHaptic();
    feedback.postFailedConfirmation();
    EXPECT_EQ(routes, (std::vector<PasteRoute>{PasteRoute::popupAction, PasteRoute::automation, PasteRoute::globalHotkey}));
    EXPECT_EQ(reports, std::vector<std::string>{"false"});
}

} // namespace
} // namespace velmora::testing
