#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <functional>

namespace velmora {

class Executor;
class NotificationCenter;

// The Clear History request of the storage settings: each request hides a
// visible popup and then runs the shell's clear (which asks to confirm).
struct ClearHistoryRequest {
    static constexpr const char* notificationName = "clearHistoryRequested";

    // Keep the token for as long as requests should be answered. Every request
    // runs as its own job on `main`.
    static ObservationToken observe(NotificationCenter& center, Executor& main, std::function<bool()> popupIsVisible,
                                    std::function<void()> hidePopup, std::function<void()> clearHistory);
};

} // namespace velmora
