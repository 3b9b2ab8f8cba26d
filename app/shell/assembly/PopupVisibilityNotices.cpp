/*
 * Turns the popup's two visibility calls into posts on the notification centre.
 */
#include "app/shell/assembly/PopupVisibilityNotices.hpp"

#include "app/popup/PopupPaneTypes.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace velmora {

void PopupVisibilityNotices::popupWillShow(const PopupShowing& showing) {
    nlohmann::json userInfo = nlohmann::json::object();
    // A flag is written only when true, so a missing key means false: a showing with neither flag
    // posts an empty object.
    if (showing.alreadyVisible) userInfo[PopupNotificationNames::alreadyVisibleKey] = true;
    if (showing.focusReassertion) userInfo[PopupNotificationNames::focusReassertionKey] = true;
    center_.post(PopupNotificationNames::clipboardPopupWillShow, std::move(userInfo));
}

void PopupVisibilityNotices::popupDidHide() { center_.post(PopupNotificationNames::clipboardPopupDidHide); }

} // namespace velmora
