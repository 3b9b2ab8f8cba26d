/*
 * Judges whether the popup's keyboard may move, from the target's kind, the user's last event and
 * the time passed in. allowsFirstResponderChange() asks the search field's hold first and the
 * current holder second, so a holder is not consulted about a change the hold refuses. The hold is
 * just a deadline: it lapses when time reaches it, or ends early by being set to 0.
 */
#include "app/popup/window/PopupKeyboardOwnership.hpp"

#include <cmath>

namespace velmora {

namespace {

bool keyboardOwnershipIsRecent(const PopupUserEvent& event, double now) {
    // The absolute difference also accepts an event stamped slightly after `now`; an age of
    // exactly the maximum still counts.
    return std::abs(now - event.timestamp) <= PopupKeyboardOwnership::userEventMaxAge;
}

bool keyboardOwnershipIsTextTarget(PopupResponderKind kind) {
    return kind == PopupResponderKind::renameField || kind == PopupResponderKind::paneEditor ||
           kind == PopupResponderKind::paneText;
}

} // namespace

bool PopupKeyboardOwnership::isUserExitFromSearchHold(const std::optional<PopupUserEvent>& event, double now) {
    if (!event || !keyboardOwnershipIsRecent(*event, now)) return false;
    // A key-down without a known key skips this branch and fails the click test below, so the
    // answer is still false.
    if (event->kind == PopupUserEvent::Kind::keyDown && event->key != PopupUserEvent::Key::none) {
        return event->key == PopupUserEvent::Key::tab || event->key == PopupUserEvent::Key::backtab;
    }
    const bool click =
        event->kind == PopupUserEvent::Kind::leftMouseDown || event->kind == PopupUserEvent::Kind::rightMouseDown;
    return click && event->inPanel;
}

bool PopupKeyboardOwnership::isRecentMouseDown(const std::optional<PopupUserEvent>& event, double now) {
    if (!event || !keyboardOwnershipIsRecent(*event, now)) return false;
    return event->kind == PopupUserEvent::Kind::leftMouseDown || event->kind == PopupUserEvent::Kind::rightMouseDown ||
           event->kind == PopupUserEvent::Kind::otherMouseDown;
}

bool PopupKeyboardOwnership::allowsSearchFieldSessionHoldTransition(PopupResponderKind to,
                                                                    const std::optional<PopupUserEvent>& event,
                                                                    double now) {
    // The deadline itself is outside the hold: one started at 10.0 for 1 s still applies at 10.9
    // and is over at 11.0.
    if (!(now < searchFieldSessionHoldUntil_)) return true;
    // This case and the next let the change through but leave the hold running, so later changes
    // are still tested.
    if (isTakingKeyboardHomeIntentionally_) return true;
    if (to == PopupResponderKind::searchField) return true;
    if (keyboardOwnershipIsTextTarget(to) || isUserExitFromSearchHold(event, now)) {
        // Ending the hold here keeps it from refusing the changes that follow the user's own move.
        searchFieldSessionHoldUntil_ = 0;
        return true;
    }
    return false;
}

PopupKeyboardOwnership::SessionOpenPlan
PopupKeyboardOwnership::focusSearchFieldOnKeyboardSessionOpen(const SessionOpenFacts& facts, double now) {
    if (facts.isRenaming || facts.isEditingInline) return {};
    if (facts.onlyWhileHoldActive) {
        // Such a request neither starts nor extends a hold.
        if (!isSearchFieldSessionHoldActive(now)) return {};
    } else {
        holdSearchFieldOnSessionOpen(sessionHoldDuration, now);
    }
    // A hold started above stays in force even though a hidden panel gets an empty plan.
    if (!facts.panelVisible) return {};
    // The plan only reports what to do; the keyboard is sent home only if a search field has
    // installed its handler.
    return {.sendKeyboardHome = static_cast<bool>(returnKeyboardHome), .raiseSearchFocusRequest = true};
}

bool PopupKeyboardOwnership::allowsFirstResponderChange(PopupResponderKind to, const CurrentHolder& current,
                                                        const std::optional<PopupUserEvent>& event, double now) {
    // This can end the hold even when the current holder then refuses the change.
    if (!allowsSearchFieldSessionHoldTransition(to, event, now)) return false;
    if (current.isTarget) return true;
    switch (current.kind) {
        case PopupResponderKind::renameField:
        case PopupResponderKind::paneEditor:
        case PopupResponderKind::paneText:
            // A holder that cannot answer keeps the keyboard.
            return current.letsGo && current.letsGo(isTakingKeyboardHomeIntentionally_);
        default:
            return true;
    }
}

void PopupKeyboardOwnership::claimKeyboard(const void* owner, std::function<bool()> take) {
    // A newer claim replaces the older one, whose owner can then no longer release it.
    keyboardClaimantOwner_ = owner;
    keyboardClaimant_ = std::move(take);
}

void PopupKeyboardOwnership::releaseKeyboardClaim(const void* owner) {
    if (owner == nullptr || owner != keyboardClaimantOwner_) return;
    keyboardClaimantOwner_ = nullptr;
    keyboardClaimant_ = nullptr;
}

} // namespace velmora
