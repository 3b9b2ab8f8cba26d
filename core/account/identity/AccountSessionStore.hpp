#pragma once

#include "core/account/identity/AccountSession.hpp"

#include <optional>

namespace velmora {

// Where the signed-in session is kept between launches. Each operation may throw the store's
// error (KeychainSeamError, AccountSessionDecodingError).
class AccountSessionStore {
public:
    virtual ~AccountSessionStore() = default;
    // The stored session, or none when nothing is stored.
    virtual std::optional<AccountSession> load() = 0;
    // Replaces the stored session.
    virtual void save(const AccountSession& session) = 0;
    // Removes it; nothing stored is no failure.
    virtual void clear() = 0;
};

} // namespace velmora
