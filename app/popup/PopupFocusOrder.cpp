/*
 * Decides which popup controls keyboard focus can visit, which comes next, and what the space key
 * does there. presentTargets turns the presence flags into a set, and next walks that set in table
 * order and wraps at the ends. spaceAction maps the focused target to an action, and performSpace
 * runs the matching handler. These steps keep no state between calls: the caller holds the focused
 * target and passes it in, and next copes with a target that has since left the set.
 */
#include "app/popup/PopupFocusOrder.hpp"

#include "app/desktop/AutoPastePermissionPane.hpp"

#include <utility>
#include <vector>

namespace velmora {

namespace {

using FocusTarget = PopupFocusOrder::Target;

// The position of each entry must equal the numeric value of its target, because rawValue indexes
// the table by that value. next depends on it as well: it walks the table's order but compares
// targets by value when the focused one has vanished. A new target therefore needs its entry at
// the same place as in the enumeration, and targetCount raised with it.
constexpr std::array<std::pair<FocusTarget, std::string_view>, PopupFocusOrder::targetCount> focusOrderNames = {{
    {FocusTarget::encryptionKeyUnavailableBanner, "encryptionKeyUnavailableBanner"},
    {FocusTarget::scheduledDeletionBanner, "scheduledDeletionBanner"},
    {FocusTarget::pasteboardDeniedBanner, "pasteboardDeniedBanner"},
    {FocusTarget::captureStallBanner, "captureStallBanner"},
    {FocusTarget::savingOffBanner, "savingOffBanner"},
    {FocusTarget::syncUpgradeRequiredBanner, "syncUpgradeRequiredBanner"},
    {FocusTarget::accessibilityBanner, "accessibilityBanner"},
    {FocusTarget::historyLimitBanner, "historyLimitBanner"},
    {FocusTarget::updateAvailableBanner, "updateAvailableBanner"},
    {FocusTarget::searchField, "searchField"},
    {FocusTarget::searchOperatorHint, "searchOperatorHint"},
    {FocusTarget::filterMenu, "filterMenu"},
    {FocusTarget::pasteStackChip, "pasteStackChip"},
    {FocusTarget::sortMenu, "sortMenu"},
    {FocusTarget::newSnippet, "newSnippet"},
    {FocusTarget::snippetsToggle, "snippetsToggle"},
    {FocusTarget::emptyStateAction, "emptyStateAction"},
    {FocusTarget::showMore, "showMore"},
    {FocusTarget::olderClips, "olderClips"},
    {FocusTarget::detailRevealSecret, "detailRevealSecret"},
    {FocusTarget::detailOpenURL, "detailOpenURL"},
    {FocusTarget::detailQuickLook, "detailQuickLook"},
    {FocusTarget::detailShowInFinder, "detailShowInFinder"},
    {FocusTarget::footerGear, "footerGear"},
}};

void focusOrderCall(const std::function<void()>& handler) {
    // Handlers may be left unset. Calling an empty std::function would throw, so an unset one
    // makes the key do nothing.
    if (handler) handler();
}

} // namespace

const std::array<FocusTarget, PopupFocusOrder::targetCount>& PopupFocusOrder::allCases() {
    static const std::array<FocusTarget, targetCount> cases = [] {
        std::array<FocusTarget, targetCount> all{};
        // Taken from the name table, so the focus order and the names cannot drift apart.
        for (std::size_t i = 0; i < targetCount; ++i) all[i] = focusOrderNames[i].first;
        return all;
    }();
    return cases;
}

std::string_view PopupFocusOrder::rawValue(Target target) {
    return focusOrderNames[static_cast<std::size_t>(target)].second;
}

std::optional<FocusTarget> PopupFocusOrder::targetFromRawValue(std::string_view raw) {
    for (const auto& [target, name] : focusOrderNames) {
        if (name == raw) return target;
    }
    return std::nullopt;
}

std::optional<std::string> PopupFocusOrder::accessibilitySettingsURL() { return AutoPastePermissionPane::settingsURL(); }

std::optional<PopupFocusOrder::TopBanner> PopupFocusOrder::activeTopBanner(const Presence& p) {
    // The order of the entries is the priority: the first flag set wins and later ones are
    // ignored. With captureDroppingBanner and savingOffBanner both set, the answer is
    // captureDropping.
    const std::pair<bool, TopBanner> priority[] = {
        {p.screenShareRedactionBanner, TopBanner::screenShareRedaction},
        {p.clipboardUnwatchedBanner, TopBanner::clipboardUnwatched},
        {p.encryptionKeyUnavailableBanner, TopBanner::encryptionKeyUnavailable},
        {p.scheduledDeletionBanner, TopBanner::scheduledDeletion},
        {p.pasteboardDeniedBanner, TopBanner::pasteboardDenied},
        {p.captureStallBanner, TopBanner::captureStall},
        {p.captureDroppingBanner, TopBanner::captureDropping},
        {p.savingOffBanner, TopBanner::savingOff},
        {p.copyFailureBanner, TopBanner::copyFailure},
        {p.syncUpgradeRequiredBanner, TopBanner::syncUpgradeRequired},
        {p.accessibilityBanner, TopBanner::accessibility},
        {p.historyLimitBanner, TopBanner::historyLimit},
        {p.updateAvailableBanner, TopBanner::updateAvailable},
    };
    for (const auto& [shown, banner] : priority) {
        if (shown) return banner;
    }
    return std::nullopt;
}

std::set<FocusTarget> PopupFocusOrder::presentTargets(const Presence& p) {
    // These targets are present whatever the flags say, so the set is never empty and next has
    // somewhere to go.
    std::set<Target> present = {Target::searchField, Target::searchOperatorHint, Target::filterMenu,
                                Target::pasteStackChip, Target::sortMenu,        Target::newSnippet,
                                Target::footerGear};
    // Only the winning banner can add a banner target. If captureDropping wins over savingOff,
    // none is added, even though savingOff alone would add one.
    if (const auto banner = activeTopBanner(p)) {
        switch (*banner) {
        case TopBanner::encryptionKeyUnavailable: present.insert(Target::encryptionKeyUnavailableBanner); break;
        case TopBanner::scheduledDeletion: present.insert(Target::scheduledDeletionBanner); break;
        case TopBanner::pasteboardDenied: present.insert(Target::pasteboardDeniedBanner); break;
        case TopBanner::captureStall: present.insert(Target::captureStallBanner); break;
        case TopBanner::savingOff: present.insert(Target::savingOffBanner); break;
        case TopBanner::syncUpgradeRequired: present.insert(Target::syncUpgradeRequiredBanner); break;
        case TopBanner::accessibility: present.insert(Target::accessibilityBanner); break;
        case TopBanner::historyLimit: present.insert(Target::historyLimitBanner); break;
        case TopBanner::updateAvailable: present.insert(Target::updateAvailableBanner); break;
        case TopBanner::screenShareRedaction:
        case TopBanner::clipboardUnwatched:
        case TopBanner::captureDropping:
        case TopBanner::copyFailure: break; // no focusable control
        }
    }
    const std::pair<bool, Target> optional[] = {
        {p.snippetsToggle, Target::snippetsToggle},         {p.emptyStateAction, Target::emptyStateAction},
        {p.showMore, Target::showMore},                     {p.olderClips, Target::olderClips},
        {p.detailRevealSecret, Target::detailRevealSecret}, {p.detailOpenURL, Target::detailOpenURL},
        {p.detailQuickLook, Target::detailQuickLook},       {p.detailShowInFinder, Target::detailShowInFinder},
    };
    for (const auto& [shown, target] : optional) {
        if (shown) present.insert(target);
    }
    return present;
}

std::optional<FocusTarget> PopupFocusOrder::next(std::optional<Target> from, Direction direction,
                                                 const std::set<Target>& present) {
    std::vector<Target> order;
    for (Target target : allCases()) {
        if (present.contains(target)) order.push_back(target);
    }
    if (order.empty()) return std::nullopt;
    const bool forward = direction == Direction::forward;
    // With nothing focused, moving forward enters at the first present target and moving backward
    // at the last.
    if (!from) return forward ? order.front() : order.back();
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero: with n =
        // 3 and i = 0, backward gives (0 + 3 - 1) % 3 = 2, the last target.
        if (order[i] == *from) return forward ? order[(i + 1) % n] : order[(i + n - 1) % n];
    }
    // The focused control vanished: the nearest present one in that direction, wrapping.
    if (forward) {
        // If showMore has gone and only searchField and footerGear are present, forward picks
        // footerGear, the first target with a higher value.
        for (Target target : order) {
            if (target > *from) return target;
        }
        return order.front();
    }
    // Walking from the end finds the closest lower target first: for the same vanished showMore
    // this gives searchField. A walk from the front would stop at the lowest target instead.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it < *from) return *it;
    }
    return order.back();
}

std::optional<PopupFocusOrder::SpaceAction> PopupFocusOrder::spaceAction(std::optional<Target> target) {
    if (!target) return std::nullopt;
    switch (*target) {
    case Target::encryptionKeyUnavailableBanner: return SpaceAction::retryEncryptionKey;
    case Target::scheduledDeletionBanner: return SpaceAction::openAccountSettings;
    case Target::pasteboardDeniedBanner:
    case Target::emptyStateAction: return SpaceAction::openPasteboardSettings;
    case Target::captureStallBanner: return SpaceAction::restartCapture;
    case Target::savingOffBanner: return SpaceAction::turnSavingBackOn;
    case Target::syncUpgradeRequiredBanner: return SpaceAction::openSyncUpgrade;
    case Target::accessibilityBanner: return SpaceAction::openAccessibilitySettings;
    case Target::historyLimitBanner: return SpaceAction::openHistoryLimitSettings;
    case Target::updateAvailableBanner: return SpaceAction::openPendingUpdate;
    // Space has no action in the search field, so the caller gets none, the same as with no focus.
    case Target::searchField: return std::nullopt;
    case Target::searchOperatorHint: return SpaceAction::toggleSearchOperatorHint;
    // These three share one action, so performSpace needs the target to tell which control to
    // press.
    case Target::filterMenu:
    case Target::pasteStackChip:
    case Target::sortMenu: return SpaceAction::pressControl;
    case Target::newSnippet: return SpaceAction::newSnippet;
    case Target::snippetsToggle: return SpaceAction::toggleSnippets;
    case Target::showMore: return SpaceAction::showMore;
    case Target::olderClips: return SpaceAction::toggleOlderClips;
    case Target::detailRevealSecret: return SpaceAction::detailRevealSecret;
    case Target::detailOpenURL: return SpaceAction::detailOpenURL;
    case Target::detailQuickLook: return SpaceAction::detailQuickLook;
    case Target::detailShowInFinder: return SpaceAction::detailShowInFinder;
    case Target::footerGear: return SpaceAction::openSettings;
    }
    return std::nullopt;
}

void PopupFocusOrder::performSpace(SpaceAction action, Target target, const SpaceHandlers& h) {
    switch (action) {
    case SpaceAction::pressControl:
        // Both handlers must be set and the control enabled. An unset isControlEnabled counts as
        // disabled, so the key then does nothing.
        if (h.isControlEnabled && h.isControlEnabled(target) && h.pressControl) h.pressControl(target);
        return;
    case SpaceAction::toggleSearchOperatorHint: return focusOrderCall(h.toggleSearchOperatorHint);
    case SpaceAction::newSnippet: return focusOrderCall(h.newSnippet);
    case SpaceAction::toggleSnippets: return focusOrderCall(h.toggleSnippets);
    case SpaceAction::retryEncryptionKey: return focusOrderCall(h.retryEncryptionKey);
    case SpaceAction::openAccountSettings: return focusOrderCall(h.openAccountSettings);
    case SpaceAction::openPasteboardSettings:
        if (h.pasteboardSettingsURL && h.openURL) h.openURL(*h.pasteboardSettingsURL);
        return;
    case SpaceAction::openAccessibilitySettings:
        // Unlike the pasteboard address, which the caller supplies in h, this one is asked for at
        // the moment of the press.
        if (const auto url = accessibilitySettingsURL(); url && h.openURL) h.openURL(*url);
        return;
    case SpaceAction::restartCapture: return focusOrderCall(h.restartCapture);
    case SpaceAction::turnSavingBackOn: return focusOrderCall(h.turnSavingBackOn);
    case SpaceAction::openSyncUpgrade: return focusOrderCall(h.openSyncUpgrade);
    case SpaceAction::openHistoryLimitSettings: return focusOrderCall(h.openHistoryLimitSettings);
    case SpaceAction::openPendingUpdate: return focusOrderCall(h.openPendingUpdate);
    case SpaceAction::openSettings: return focusOrderCall(h.openSettings);
    case SpaceAction::showMore: return focusOrderCall(h.showMore);
    case SpaceAction::toggleOlderClips:
        // One control both starts and stops the loading. The flag in h decides which, so h must
        // describe the state at the moment of the press.
        return focusOrderCall(h.isLoadingOlderClips ? h.stopLoadingOlderClips : h.loadOlderClips);
    case SpaceAction::detailRevealSecret: return focusOrderCall(h.detailRevealSecret);
    case SpaceAction::detailOpenURL: return focusOrderCall(h.detailOpenURL);
    case SpaceAction::detailQuickLook: return focusOrderCall(h.detailQuickLook);
    case SpaceAction::detailShowInFinder: return focusOrderCall(h.detailShowInFinder);
    }
}

std::optional<int> PopupFocusOrder::segmentAfter(int index, int count) {
    if (count <= 0) return std::nullopt;
    // An index outside the segments restarts at the first. With count 3, 0 gives 1, 2 wraps to 0,
    // and -1 or 7 gives 0.
    if (index < 0 || index >= count) return 0;
    return index + 1 == count ? 0 : index + 1;
}

bool PopupFocusOrder::searchFieldLossClearsTarget(std::optional<Target> tracked, std::optional<Target> requested,
                                                  bool isRenaming) {
    // A pending request for another target keeps the tracked one, because focus is already on its
    // way elsewhere; a rename also keeps it. Only a loss with no request, or with one for the
    // search field itself, clears it.
    return tracked == Target::searchField && !isRenaming && (!requested || requested == Target::searchField);
}

} // namespace velmora
