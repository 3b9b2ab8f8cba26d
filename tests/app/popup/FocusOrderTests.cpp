/*
 * Pins down which popup control the keyboard reaches next, what Space does there, and when
 * activating another application closes the popup. The functions under test take their situation
 * as arguments, so no popup is built. Presence flags become a set of present targets, and that set
 * drives the traversal. The Space test logs its callbacks to one vector, so the order of its calls
 * matters.
 */
#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/popup/PopupFocusOrder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using FocusTarget = PopupFocusOrder::Target;
using FocusDirection = PopupFocusOrder::Direction;

// Starts with no focus and feeds each answer back in, so element i is the control reached after i
// + 1 presses. The set must not be empty: next then returns nullopt and there is nothing to
// dereference.
std::vector<FocusTarget> focusWalk(const std::set<FocusTarget>& present, std::size_t steps) {
    std::vector<FocusTarget> walked;
    std::optional<FocusTarget> at;
    for (std::size_t i = 0; i < steps; ++i) {
        at = PopupFocusOrder::next(at, FocusDirection::forward, present);
        walked.push_back(*at);
    }
    return walked;
}

TEST(PopupFocusOrderTests, TabWalksThePresentControlsInOrderAndWraps) {
    const auto fixed = PopupFocusOrder::presentTargets({});
    // Seven controls are present without any flag set; the eighth step shows the wrap back to the
    // search field.
    EXPECT_EQ(focusWalk(fixed, 8),
              (std::vector<FocusTarget>{FocusTarget::searchField, FocusTarget::searchOperatorHint,
                                        FocusTarget::filterMenu, FocusTarget::pasteStackChip, FocusTarget::sortMenu,
                                        FocusTarget::newSnippet, FocusTarget::footerGear, FocusTarget::searchField}));
    EXPECT_EQ(PopupFocusOrder::next(std::nullopt, FocusDirection::backward, fixed), FocusTarget::footerGear);

    PopupFocusOrder::Presence presence;
    presence.accessibilityBanner = true;
    presence.showMore = true;
    presence.olderClips = true;
    const auto walk = focusWalk(PopupFocusOrder::presentTargets(presence), 10);
    EXPECT_EQ(walk.front(), FocusTarget::accessibilityBanner);
    // Three flags add three controls to the seven fixed ones. The banner takes index 0 and pushes
    // the six controls before the footer to 1 to 6, so showMore lands on 7 and the footer ends the
    // ten steps at 9.
    EXPECT_EQ(walk[7], FocusTarget::showMore);
    EXPECT_EQ(walk[9], FocusTarget::footerGear);

    // The screen-share banner owns the slot and has no control.
    PopupFocusOrder::Presence shared;
    shared.screenShareRedactionBanner = true;
    // Both flags compete for one slot. The losing banner must not add its control either, so the
    // set equals the one with no flags.
    shared.encryptionKeyUnavailableBanner = true;
    EXPECT_EQ(PopupFocusOrder::activeTopBanner(shared), PopupFocusOrder::TopBanner::screenShareRedaction);
    EXPECT_EQ(PopupFocusOrder::presentTargets(shared), fixed);

    // Focus on a control that vanished moves to its neighbours.
    const auto present = PopupFocusOrder::presentTargets(presence);
    EXPECT_EQ(PopupFocusOrder::next(FocusTarget::detailOpenURL, FocusDirection::forward, present),
              FocusTarget::footerGear);
    EXPECT_EQ(PopupFocusOrder::next(FocusTarget::detailOpenURL, FocusDirection::backward, present),
              FocusTarget::olderClips);
    // No present control comes before this banner, so going back from its place wraps to the
    // footer.
    EXPECT_EQ(PopupFocusOrder::next(FocusTarget::updateAvailableBanner, FocusDirection::backward, fixed),
              FocusTarget::footerGear);
    EXPECT_EQ(PopupFocusOrder::next(std::nullopt, FocusDirection::forward, {}), std::nullopt);
}

TEST(PopupFocusOrderTests, SpaceActsOnTheFocusedControl) {
    std::vector<std::string> done;
    PopupFocusOrder::SpaceHandlers handlers;
    handlers.loadOlderClips = [&done] { done.push_back("load"); };
    handlers.stopLoadingOlderClips = [&done] { done.push_back("stop"); };
    handlers.openURL = [&done](const std::string& url) { done.push_back("open " + url); };
    handlers.isControlEnabled = [](FocusTarget target) { return target != FocusTarget::sortMenu; };
    handlers.pressControl = [&done](FocusTarget target) { done.push_back(std::string(PopupFocusOrder::rawValue(target))); };
    // Captures handlers by reference, so flags and URLs changed between calls take effect. Use it
    // only with targets that have a Space action, since the optional is dereferenced.
    const auto space = [&handlers](FocusTarget target) {
        PopupFocusOrder::performSpace(*PopupFocusOrder::spaceAction(target), target, handlers);
    };
    space(FocusTarget::olderClips);
    handlers.isLoadingOlderClips = true;
    space(FocusTarget::olderClips);
    // No settings URL has been set yet, so this press logs nothing; emptyStateAction below logs
    // the open once the URL is there.
    space(FocusTarget::pasteboardDeniedBanner);
    handlers.pasteboardSettingsURL = "settings://clipboard";
    space(FocusTarget::emptyStateAction);
    space(FocusTarget::filterMenu);
    space(FocusTarget::sortMenu);
    space(FocusTarget::accessibilityBanner);
    EXPECT_EQ(done, (std::vector<std::string>{"load", "stop", "open settings://clipboard", "filterMenu"}));
    EXPECT_EQ(PopupFocusOrder::spaceAction(FocusTarget::searchField), std::nullopt);
    EXPECT_EQ(PopupFocusOrder::spaceAction(std::nullopt), std::nullopt);
    EXPECT_EQ(PopupFocusOrder::spaceAction(FocusTarget::footerGear), PopupFocusOrder::SpaceAction::openSettings);
}

TEST(PopupFocusOrderTests, SegmentsRawValuesAndSearchFieldLoss) {
    EXPECT_EQ(PopupFocusOrder::segmentAfter(2, 3), 0);
    EXPECT_EQ(PopupFocusOrder::segmentAfter(1, 3), 2);
    // An index outside the segments, such as 5 or -1 of 3, restarts at 0; with no segments there
    // is no index to give.
    EXPECT_EQ(PopupFocusOrder::segmentAfter(5, 3), 0);
    EXPECT_EQ(PopupFocusOrder::segmentAfter(-1, 3), 0);
    EXPECT_EQ(PopupFocusOrder::segmentAfter(0, 0), std::nullopt);
    for (FocusTarget target : PopupFocusOrder::allCases()) {
        EXPECT_EQ(PopupFocusOrder::targetFromRawValue(PopupFocusOrder::rawValue(target)), target);
    }
    EXPECT_EQ(PopupFocusOrder::targetFromRawValue("gear"), std::nullopt);
    EXPECT_TRUE(PopupFocusOrder::searchFieldLossClearsTarget(FocusTarget::searchField, std::nullopt, false));
    EXPECT_FALSE(PopupFocusOrder::searchFieldLossClearsTarget(FocusTarget::searchField, FocusTarget::filterMenu, false));
    EXPECT_FALSE(PopupFocusOrder::searchFieldLossClearsTarget(FocusTarget::searchField, std::nullopt, true));
}

TEST(PopupDismissalPolicyTests, AuthenticationPromptsAndOwnWindowsKeepThePopup) {
    const std::string own = "velmora";
    const std::string from = "org.gnome.gedit";
    const std::string agent = "polkit-gnome-authentication-agent-1";
    const std::string other = "firefox";
    // The first argument is the application being activated and may be null. An authentication
    // agent, the popup's own application and the one in from keep the popup open, while firefox or
    // an unknown application closes it unless the last flag is true.
    EXPECT_FALSE(PopupDismissalPolicy::activationDismisses(&agent, own, &from, false));
    EXPECT_FALSE(PopupDismissalPolicy::activationDismisses(&own, own, &from, false));
    EXPECT_FALSE(PopupDismissalPolicy::activationDismisses(&from, own, &from, false));
    EXPECT_TRUE(PopupDismissalPolicy::activationDismisses(&other, own, &from, false));
    EXPECT_TRUE(PopupDismissalPolicy::activationDismisses(nullptr, own, &from, false));
    EXPECT_FALSE(PopupDismissalPolicy::activationDismisses(&other, own, &from, true));
}

} // namespace
} // namespace velmora
