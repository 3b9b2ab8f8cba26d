#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// The provider sign-ins this client started and has not finished: for each
// PKCE challenge, the redirect address its authorize URL named, oldest first.
// Kept in memory only, at most `capacity` entries (the oldest go first), so a
// code brought back to a new process, twice, or after 16 newer sign-ins finds
// nothing. Every call holds the lock for its own duration only.
class PendingAuthorizations {
public:
    static constexpr std::size_t capacity = 16;

    // Replaces any entry of the same challenge, appends this one, and drops the
    // oldest while more than `capacity` remain.
    void remember(std::string redirect, const std::string& challenge);
    // The challenge's redirect, removing its entry; none when there is no entry.
    std::optional<std::string> take(const std::string& challenge);

    std::size_t count() const;

private:
    mutable Mutex mutex_;
    std::vector<std::pair<std::string, std::string>> entries_ GUARDED_BY(mutex_); // (challenge, redirect)
};

} // namespace velmora
