/*
 * Answers each clear-history notification by posting a job to the main executor that hides a
 * visible popup before it starts the clear.
 */
#include "app/history/ClearHistoryRequest.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

ObservationToken ClearHistoryRequest::observe(NotificationCenter& center, Executor& main,
                                              std::function<bool()> popupIsVisible, std::function<void()> hidePopup,
                                              std::function<void()> clearHistory) {
    return center.addObserver(notificationName, [&main, popupIsVisible, hidePopup, clearHistory](const Notification&) {
        // The job takes its own copies of the callbacks, so it does not depend on the observer
        // still being registered when it runs.
        main.post([popupIsVisible, hidePopup, clearHistory] {
            if (popupIsVisible && popupIsVisible() && hidePopup) hidePopup();
            if (clearHistory) clearHistory();
        });
    });
}

} // namespace velmora
