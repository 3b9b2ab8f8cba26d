#include "app/shell/PopupActivationPolicy.hpp"

#include "app/desktop/PopupPlacement.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool isPointerTrigger(PopupActivationPolicy::Trigger trigger) {
    using Trigger = PopupActivationPolicy::Trigger;
    return trigger == Trigger::outsideClick || trigger == Trigger::ownWindowClick;
}

bool isNonEmpty(const std::optional<WindowPositioner::Rect>& rect) {
    return rect && rect->width > 0 && rect->height > 0;
}

} // namespace

ShellHost::HideRoute PopupActivationPolicy::route(Trigger trigger) {
    switch (trigger) {
    case Trigger::outsideClick: return HideRoute::userMovedAway;
    case Trigger::ownWindowClick: return HideRoute::keepFocus;
    case Trigger::escapeKey: return HideRoute::restorePrevious;
    case Trigger::activeSpaceChanged: return HideRoute::userMovedAway;
    case Trigger::appDeactivated: return HideRoute::userMovedAway;
    case Trigger::securityBoundary: return HideRoute::restorePrevious;
    }
    return HideRoute::userMovedAway;
}

std::optional<ShellHost::HideRoute> PopupActivationPolicy::dismissalRoute(Trigger trigger,
                                                                          std::optional<Point> pointer,
                                                                          bool /*isLeftPress*/,
                                                                          const DismissalFacts& facts) {
    if (!facts.popupVisible) return std::nullopt;
    const bool onEdge = facts.popupFrame && PopupPlacement::isInEdgeBand(*facts.popupFrame, pointer);
    if (trigger != Trigger::escapeKey && trigger != Trigger::securityBoundary) {
        if (facts.authenticationInFlight && trigger != Trigger::ownWindowClick) return std::nullopt;
        if (isPointerTrigger(trigger) && onEdge) return std::nullopt;
    }
    if (facts.leftPressOnStatusItem) {
        switch (trigger) {
        case Trigger::outsideClick:
        case Trigger::ownWindowClick:
        case Trigger::appDeactivated: return std::nullopt;
        case Trigger::escapeKey:
        case Trigger::securityBoundary: return HideRoute::restorePrevious;
        case Trigger::activeSpaceChanged: return HideRoute::userMovedAway;
        }
    }
    return route(trigger);
}

bool PopupActivationPolicy::isLeftPressOnStatusItem(Trigger trigger, std::optional<Point> pointer, bool isLeftPress,
                                                    const StatusItemPointer& tray) {
    if (!isNonEmpty(tray.iconFrame)) return false;
    switch (trigger) {
    case Trigger::escapeKey:
    case Trigger::activeSpaceChanged:
    case Trigger::securityBoundary: return false;
    case Trigger::outsideClick:
    case Trigger::ownWindowClick:
        return pointer && isLeftPress && PopupPlacement::containsIncludingEdges(*tray.iconFrame, *pointer);
    case Trigger::appDeactivated: {
        if (!PopupPlacement::containsIncludingEdges(*tray.iconFrame, tray.location)) return false;
        return tray.leftButtonHeld ||
               (tray.secondsSinceLeftPress && *tray.secondsSinceLeftPress <= recentLeftPressSeconds);
    }
    }
    return false;
}

bool PopupActivationPolicy::pressStaysWithPopup(bool popupVisible, const ClickedWindow& window) {
    if (!popupVisible) return true;
    if (!window.exists || !window.visible) return true;
    if (window.isPopupCompanion || window.isMenuLevel) return true;
    const std::size_t looked = std::min(window.chainIsPopup.size(), ownerChainLimit);
    return std::any_of(window.chainIsPopup.begin(), window.chainIsPopup.begin() + static_cast<long>(looked),
                       [](bool isPopup) { return isPopup; });
}

} // namespace velmora
