/*
 * Keeps one JSON payload in the user defaults that maps normalised account ids to deletion times.
 * A lookup loads the payload and picks one entry; record() loads it, changes one entry and saves
 * the whole map again. Nothing is cached between calls, so each one sees what the defaults hold at
 * that moment. Observers hear only of changes that were actually stored.
 */
#include "core/account/profile/PendingAccountDeletionStore.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <cmath>
#include <exception>

namespace velmora {

namespace {

// The payload has the form {"scheduledByAccountID": {"abc": 1700000000}}. Renaming this member
// makes records already stored unreadable.
constexpr const char* scheduleMember = "scheduledByAccountID";

} // namespace

PendingAccountDeletionStore::PendingAccountDeletionStore(UserDefaults& defaults, NotificationCenter& notificationCenter)
    : defaults_(defaults), notificationCenter_(notificationCenter) {}

// " ABC\n" becomes "abc". Reads and writes both pass through here, so differently spelled forms of
// an id meet in one entry.
std::string PendingAccountDeletionStore::normalizedAccountID(std::string_view accountID) {
    return Text::lowercased(Text::trimmingSpacesAndNewlines(accountID));
}

// All or nothing: absent data, invalid JSON, a wrong shape or a single bad value gives an empty
// schedule. Keys are taken as stored, without normalising them again.
PendingAccountDeletionStore::Schedule PendingAccountDeletionStore::load() const {
    const auto data = defaults_.dataForKey(defaultsKey);
    if (!data) return {};
    const auto parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(*data));
    if (!parsed || !parsed->is_object()) return {};
    const auto member = parsed->find(scheduleMember);
    if (member == parsed->end() || !member->is_object()) return {};
    Schedule schedule;
    for (const auto& [accountID, seconds] : member->items()) {
        // One value that is not a number makes the whole payload unreadable.
        if (!seconds.is_number()) return {};
        const double value = seconds.get<double>();
        if (!std::isfinite(value)) return {};
        schedule[accountID] = value;
    }
    return schedule;
}

bool PendingAccountDeletionStore::save(const Schedule& schedule) {
    if (schedule.empty()) {
        // Removing the last account's entry removes the key itself, so no empty payload stays
        // behind for clearAll to find and announce.
        defaults_.removeObject(defaultsKey);
        return true;
    }
    nlohmann::json byAccount = nlohmann::json::object();
    for (const auto& [accountID, seconds] : schedule) byAccount[accountID] = seconds;
    nlohmann::json payload = nlohmann::json::object();
    payload[scheduleMember] = std::move(byAccount);
    std::string text;
    // Encoding is finished before the defaults are touched, which is what keeps the old value
    // intact on failure.
    try {
        text = FoundationJSONWriter().write(payload);
    } catch (const std::exception&) {
        return false; // the stored value stays as it was
    }
    defaults_.set(defaultsKey, DefaultsValue(Bytes(text.begin(), text.end())));
    return true;
}

void PendingAccountDeletionStore::announce() const {
    notificationCenter_.post(didChangeNotification, nlohmann::json::object(), std::string(senderName));
}

std::optional<Date> PendingAccountDeletionStore::scheduledDeletionDate(std::string_view accountID) {
    const std::string id = normalizedAccountID(accountID);
    if (id.empty()) return std::nullopt;
    MutexLock lock(mutex_);
    const auto schedule = load();
    const auto found = schedule.find(id);
    if (found == schedule.end()) return std::nullopt;
    return Date::fromTimeIntervalSince1970(found->second);
}

void PendingAccountDeletionStore::record(const PendingDeletionObservation& observation, std::string_view accountID) {
    // unknown says nothing about the schedule, so the stored entry stays; none is a definite
    // answer and erases it.
    if (observation.kind() == PendingDeletionObservation::Kind::unknown) return;
    const std::string id = normalizedAccountID(accountID);
    if (id.empty()) return;
    bool changed = false;
    {
        // The lock spans load and save, so two threads recording different accounts cannot
        // overwrite each other's entry.
        MutexLock lock(mutex_);
        auto schedule = load();
        if (observation.kind() == PendingDeletionObservation::Kind::none) {
            // Erasing an id that has no entry counts as no change, so nothing is written or
            // posted.
            changed = schedule.erase(id) > 0;
        } else {
            const double seconds = observation.date().timeIntervalSince1970();
            const auto found = schedule.find(id);
            // Recording the same date again is not a change; observers are not woken by repeated
            // identical observations.
            if (found == schedule.end() || found->second != seconds) {
                schedule[id] = seconds;
                changed = true;
            }
        }
        // A record that could not be written changed nothing.
        if (changed) changed = save(schedule);
    }
    if (changed) announce();
}

void PendingAccountDeletionStore::recordCancelled(std::string_view accountID) {
    // Goes through record(), so cancelling for an account without an entry stays silent.
    record(PendingDeletionObservation::none(), accountID);
}

void PendingAccountDeletionStore::clearAll() {
    bool removed = false;
    {
        MutexLock lock(mutex_);
        // Tests for any stored object instead of calling load(), so a payload that load() treats
        // as empty is removed and announced too.
        if (defaults_.objectForKey(defaultsKey).has_value()) {
            defaults_.removeObject(defaultsKey);
            removed = true;
        }
    }
    if (removed) announce();
}

} // namespace velmora
