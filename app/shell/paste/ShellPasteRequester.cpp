/*
 * Reports a paste that could not happen as a notice on the centre given at construction, which is
 * held by reference and must outlive this object.
 */
#include "app/shell/paste/ShellPasteRequester.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/shell/paste/PasteConfirmation.hpp"
#include "app/shell/paste/PasteHelper.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace velmora {

void ShellPasteRequester::requestPaste(PasteRoute route) { PasteHelper::requestPaste(route, center_); }

void ShellPasteRequester::postFailedConfirmation() { PasteConfirmation::post(false, center_); }

// Posts directly because PasteConfirmation::post carries only the flag; the notice name is the
// same, with the title and reason as further entries.
void ShellPasteRequester::postFailedConfirmation(const std::string& title, const std::string& reason) {
    center_.post(AppNotifications::pasteConfirmationRequested,
                 {{AppNotifications::successKey, false},
                  {AppNotifications::failureTitleKey, title},
                  {AppNotifications::failureReasonKey, reason}});
}

} // namespace velmora
