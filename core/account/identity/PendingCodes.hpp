#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The identity client's memory of which e-mail addresses have a code in flight:
// a sign-up confirmation or a one-time sign-in code, with the identity service's
// session for it. Addresses are lower-cased on every access.
//
// Entries do not live for ever: a sign-in code reads as none 15 minutes after it
// was stored, a sign-up confirmation 24 hours after, and at most 64 addresses
// are kept, the one stored longest ago dropped first to make room. Every access
// holds the lock; no network call runs under it. Safe from any thread.
class PendingCodes {
public:
    struct Entry {
        enum class Kind { confirmSignUp, emailOTP };
        Kind kind = Kind::confirmSignUp;
        // confirmSignUp: the session given for the confirmation, when there was one;
        // emailOTP: the session returned with the EMAIL_OTP challenge (always set).
        std::optional<std::string> session;

        static Entry confirmSignUp(std::optional<std::string> session) {
            return Entry{Kind::confirmSignUp, std::move(session)};
        }
        static Entry emailOTP(std::string session) { return Entry{Kind::emailOTP, std::move(session)}; }

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr std::size_t capacity = 64;
    static constexpr double emailOTPLifetimeSeconds = 15 * 60;
    static constexpr double confirmSignUpLifetimeSeconds = 24 * 60 * 60;

    using Now = std::function<Date()>;

    // `now` is read on every access; the wall clock when none is given.
    explicit PendingCodes(Now now = {});
    PendingCodes(const PendingCodes&) = delete;
    PendingCodes& operator=(const PendingCodes&) = delete;

    // The address's entry, or none when there is none or it has expired.
    std::optional<Entry> entry(std::string_view email);
    // Stores the entry, replacing any, dated now.
    void set(std::string_view email, Entry entry);
    // Stores the entry only when the address has none (an expired one counts as
    // none); true when it was stored.
    bool setIfAbsent(std::string_view email, Entry entry);
    void remove(std::string_view email);
    // The entries that have not expired.
    std::size_t count();

    static double lifetimeSeconds(Entry::Kind kind);

private:
    struct Stored {
        Entry entry;
        Date storedAt;
        std::uint64_t order = 0; // when two are stored within one tick of the clock
    };

    static std::string key(std::string_view email);
    void dropExpired(Date now) REQUIRES(mutex_);
    void store(std::string key, Entry entry, Date now) REQUIRES(mutex_);

    Now now_;
    Mutex mutex_;
    std::map<std::string, Stored> entries_ GUARDED_BY(mutex_);
    std::uint64_t nextOrder_ GUARDED_BY(mutex_) = 0;
};

} // namespace velmora
