#pragma once

#include "core/account/profile/PendingDeletionObservation.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class NotificationCenter;
class UserDefaults;

// Per account, when the account service has scheduled its deletion: kept in the
// user defaults so the notices survive a restart. Accounts are named by their id
// trimmed and lower-cased; an id that is empty after that has no record, and
// every operation given one does nothing.
//
// Each operation is one load-change-save under the store's lock; when the stored
// record changed, `didChangeNotification` is posted on the store's centre after
// the lock is released (with `senderName` as its sender and no user info), so an
// observer may call the store again. Two stores over the same defaults are not
// coordinated. No operation throws: a stored value that does not read counts as
// no record and is replaced by the next change.
class PendingAccountDeletionStore {
public:
    static constexpr const char* defaultsKey = "accountPendingDeletion";
    static constexpr const char* didChangeNotification = "VelmoraPendingAccountDeletionDidChange";
    static constexpr const char* senderName = "PendingAccountDeletionStore";

    // Both must outlive the store. The application's store is built over its
    // own defaults and the default centre by the composition.
    PendingAccountDeletionStore(UserDefaults& defaults, NotificationCenter& notificationCenter);
    PendingAccountDeletionStore(const PendingAccountDeletionStore&) = delete;
    PendingAccountDeletionStore& operator=(const PendingAccountDeletionStore&) = delete;

    std::optional<Date> scheduledDeletionDate(std::string_view accountID);
    void record(const PendingDeletionObservation& observation, std::string_view accountID);
    void recordCancelled(std::string_view accountID);
    void clearAll();

    NotificationCenter& notificationCenter() const { return notificationCenter_; }

    // The account id as the record keys it: trimmed of white space and line breaks, lower-cased.
    static std::string normalizedAccountID(std::string_view accountID);

private:
    // Seconds since 1970 per normalised account id.
    using Schedule = std::map<std::string, double>;

    Schedule load() const REQUIRES(mutex_);
    // False when the schedule could not be encoded; the stored value is then left as it was.
    bool save(const Schedule& schedule) REQUIRES(mutex_);
    void announce() const;

    UserDefaults& defaults_;
    NotificationCenter& notificationCenter_;
    mutable Mutex mutex_;
};

} // namespace velmora
