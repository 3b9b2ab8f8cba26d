/*
 * Keeps a short, age-ordered list of redirects by challenge, where taking one also uses it up.
 */
#include "core/account/identity/PendingAuthorizations.hpp"

#include <algorithm>

namespace velmora {

void PendingAuthorizations::remember(std::string redirect, const std::string& challenge) {
    MutexLock lock(mutex_);
    // Removing before appending moves a repeated challenge to the newest place, so position always
    // equals age.
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == challenge; });
    entries_.emplace_back(challenge, std::move(redirect));
    if (entries_.size() > capacity) {
        // With 17 entries and room for 16, the one at the front goes.
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - capacity));
    }
}

std::optional<std::string> PendingAuthorizations::take(const std::string& challenge) {
    MutexLock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.first == challenge; });
    if (found == entries_.end()) return std::nullopt;
    // Moved out first, since erasing destroys the entry.
    std::string redirect = std::move(found->second);
    entries_.erase(found);
    return redirect;
}

std::size_t PendingAuthorizations::count() const {
    MutexLock lock(mutex_);
    return entries_.size();
}

} // namespace velmora
