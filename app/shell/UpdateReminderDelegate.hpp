#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velmora {

class NotificationCenter;

// An update found by a background check and waiting for the user.
struct PendingUpdateReminder {
    std::string version;
    bool operator==(const PendingUpdateReminder&) const = default;
};

// Pins the update feed to the address the application ships with. Linux
// builds ship none (updates come from the system's package manager), so the
// pin answers none and nothing is ever fetched.
class UpdateFeedPin {
public:
    // The key of the feed address in the application's information record.
    static constexpr const char* feedURLKey = "SUFeedURL";
    explicit UpdateFeedPin(const std::map<std::string, std::string>& infoDictionary);
    const std::optional<std::string>& feedURLString() const { return feedURLString_; }

private:
    std::optional<std::string> feedURLString_;
};

// Keeps the gentle reminder of an update that a scheduled check found and
// the update framework did not show itself. Without an update framework (no
// signing key: every Linux build) no notice arrives and `pending` stays none.
// Main thread only.
class UpdateReminderDelegate {
public:
    const std::optional<PendingUpdateReminder>& pending() const { return pending_; }
    std::function<void()> onChange;
    std::function<void()> onCriticalScheduledUpdate;

    bool supportsGentleScheduledUpdateReminders() const { return true; }
    bool shouldShowScheduledUpdate(bool immediateFocus) const { return immediateFocus; }
    void handleWillShowUpdate(bool frameworkShowsUpdate, const std::string& version, bool isCriticalUpdate);
    // The user gave the update attention, or the update session finished.
    void didGiveUserAttention() { clear(); }
    void willFinishUpdateSession() { clear(); }

private:
    void transition(std::optional<PendingUpdateReminder> next);
    void clear();

    const Logger logger_{"UpdateReminder"};
    std::optional<PendingUpdateReminder> pending_;
};

struct UpdateReminderPolicy {
    static constexpr const char* openPendingUpdateFromPopup = "Velmora.openPendingUpdateFromPopup";
    // On each "Velmora.openPendingUpdateFromPopup": hides a visible popup, then checks for updates.
    static ObservationToken observePopupUpdateRequests(NotificationCenter& center, std::function<bool()> popupIsVisible,
                                                       std::function<void()> hidePopup,
                                                       std::function<void()> checkForUpdates);
};

} // namespace velmora
