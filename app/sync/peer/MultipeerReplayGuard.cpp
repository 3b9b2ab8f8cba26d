/*
 * Keeps one counter per sender in a map under a mutex, so a check and its update are one step.
 */
#include "app/sync/peer/MultipeerReplayGuard.hpp"

namespace velmora {

bool MultipeerReplayGuard::admit(const std::string& sender, std::uint64_t counter) {
    MutexLock lock(lock_);
    const auto [entry, inserted] = last_.try_emplace(sender, counter);
    if (inserted) return true;
    // After 7, another 7 or a 5 is refused, and 9 is stored.
    if (counter <= entry->second) return false;
    entry->second = counter;
    return true;
}

std::optional<std::uint64_t> MultipeerReplayGuard::lastAdmitted(const std::string& sender) const {
    MutexLock lock(lock_);
    const auto found = last_.find(sender);
    if (found == last_.end()) return std::nullopt;
    return found->second;
}

} // namespace velmora
