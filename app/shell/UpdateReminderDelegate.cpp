/*
 * Holds at most one pending update and reports when it changes. Changes go through transition or
 * clear, which set the new state before calling onChange and stay silent when nothing changed. The
 * popup's request is separate: it arrives as a notification and works only through the callbacks
 * it was registered with.
 */
#include "app/shell/UpdateReminderDelegate.hpp"

#include "platform/foundation/NotificationCenter.hpp"

namespace velmora {

UpdateFeedPin::UpdateFeedPin(const std::map<std::string, std::string>& infoDictionary) {
    const auto found = infoDictionary.find(feedURLKey);
    if (found != infoDictionary.end() && !found->second.empty()) feedURLString_ = found->second;
}

void UpdateReminderDelegate::handleWillShowUpdate(bool frameworkShowsUpdate, const std::string& version,
                                                  bool isCriticalUpdate) {
    // When the framework shows the update itself, an earlier reminder is withdrawn: with "2.1"
    // pending, such a notice leaves none and calls onChange once.
    transition(frameworkShowsUpdate ? std::nullopt : std::optional(PendingUpdateReminder{version}));
    // This is outside transition, so a repeated critical notice for the same version asks for
    // focus again although the reminder did not change.
    if (isCriticalUpdate && !frameworkShowsUpdate) {
        logger_.notice("Critical scheduled update {} ready; focusing update alert in front.", {pub(version)});
        if (onCriticalScheduledUpdate) onCriticalScheduledUpdate();
    }
}

void UpdateReminderDelegate::transition(std::optional<PendingUpdateReminder> next) {
    if (next == pending_) return;
    pending_ = std::move(next);
    if (pending_) {
        logger_.notice("Scheduled update {} found in the background; reminding via the status item.",
                       {pub(pending_->version)});
    }
    if (onChange) onChange();
}

void UpdateReminderDelegate::clear() {
    // User attention and the session's end both lead here, so the second of the two finds nothing
    // pending and calls nobody.
    if (!pending_) return;
    pending_.reset();
    if (onChange) onChange();
}

ObservationToken UpdateReminderPolicy::observePopupUpdateRequests(NotificationCenter& center,
                                                                  std::function<bool()> popupIsVisible,
                                                                  std::function<void()> hidePopup,
                                                                  std::function<void()> checkForUpdates) {
    return center.addObserver(openPendingUpdateFromPopup, [popupIsVisible = std::move(popupIsVisible),
                                                            hidePopup = std::move(hidePopup),
                                                            checkForUpdates = std::move(checkForUpdates)](const Notification&) {
        // The popup is hidden before the check starts. popupIsVisible and checkForUpdates run on
        // each request and must not be empty, since calling an empty std::function throws.
        if (popupIsVisible()) hidePopup();
        checkForUpdates();
    });
}

} // namespace velmora
