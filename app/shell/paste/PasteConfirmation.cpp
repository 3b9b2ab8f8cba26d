/*
 * Posts the paste notice with the success flag as its one entry; the overload without a centre
 * passes the default centre to the other.
 */
#include "app/shell/paste/PasteConfirmation.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace velmora {

void PasteConfirmation::post(bool success, NotificationCenter& center) {
    center.post(AppNotifications::pasteConfirmationRequested, {{AppNotifications::successKey, success}});
}

void PasteConfirmation::post(bool success) { post(success, NotificationCenter::defaultCenter()); }

} // namespace velmora
