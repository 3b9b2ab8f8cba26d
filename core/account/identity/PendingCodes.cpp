/*
 * Remembers one pending code per lower-cased address, with limits on age and number. Accesses
 * other than removal first read the clock, then lock and drop expired entries, so what they see
 * afterwards is live.
 */
#include "core/account/identity/PendingCodes.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

// An empty function is replaced here, so later calls need no check.
PendingCodes::PendingCodes(Now now) : now_(now ? std::move(now) : Now(&Date::now)) {}

double PendingCodes::lifetimeSeconds(Entry::Kind kind) {
    return kind == Entry::Kind::emailOTP ? emailOTPLifetimeSeconds : confirmSignUpLifetimeSeconds;
}

std::string PendingCodes::key(std::string_view email) { return Text::lowercased(email); }

void PendingCodes::dropExpired(Date now) {
    std::erase_if(entries_, [now](const auto& item) {
        const Stored& stored = item.second;
        // The limit itself counts as expired: a sign-in code is gone at exactly 900 seconds.
        return now.timeIntervalSince(stored.storedAt) >= lifetimeSeconds(stored.entry.kind);
    });
}

void PendingCodes::store(std::string key, Entry entry, Date now) {
    // Replacing an address needs no room, so nothing is evicted for it even at 64 entries.
    if (!entries_.contains(key) && entries_.size() >= capacity) {
        const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& lhs, const auto& rhs) {
            // Compares the counter, not the time, so equal timestamps still have an order. A
            // replaced entry gets a new number and becomes the newest.
            return lhs.second.order < rhs.second.order;
        });
        entries_.erase(oldest);
    }
    entries_[std::move(key)] = Stored{std::move(entry), now, nextOrder_++};
}

std::optional<PendingCodes::Entry> PendingCodes::entry(std::string_view email) {
    const Date now = now_();
    const std::string address = key(email);
    MutexLock lock(mutex_);
    dropExpired(now);
    const auto found = entries_.find(address);
    if (found == entries_.end()) return std::nullopt;
    return found->second.entry;
}

void PendingCodes::set(std::string_view email, Entry entry) {
    const Date now = now_();
    std::string address = key(email);
    MutexLock lock(mutex_);
    // Expired entries leave first, so they cannot cause a live one to be evicted.
    dropExpired(now);
    store(std::move(address), std::move(entry), now);
}

bool PendingCodes::setIfAbsent(std::string_view email, Entry entry) {
    const Date now = now_();
    std::string address = key(email);
    MutexLock lock(mutex_);
    dropExpired(now);
    // Check and store share one lock, so of two racing callers just one gets true.
    if (entries_.contains(address)) return false;
    store(std::move(address), std::move(entry), now);
    return true;
}

void PendingCodes::remove(std::string_view email) {
    const std::string address = key(email);
    MutexLock lock(mutex_);
    entries_.erase(address);
}

std::size_t PendingCodes::count() {
    const Date now = now_();
    MutexLock lock(mutex_);
    dropExpired(now);
    return entries_.size();
}

} // namespace velmora
