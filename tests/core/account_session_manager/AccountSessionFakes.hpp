/*
 * Answers the session manager from queues and flags that a test sets beforehand, and records what
 * it was asked so that assertions can read it back. Sessions built by makeSession go into the
 * queues and are handed out front first, so a queue must be filled before a call takes from it.
 * ManualSessionTime starts tasks on the same executor whose clock a refresh sleeps on, which lets
 * a test act between the request and its answer.
 */
#pragma once

// Scripted collaborators of the session manager: an identity client whose refresh waits on the
// manual executor's clock until the test lets it answer, a session store that can refuse, and a
// vault-key store that records what was asked of it.

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/AccountSessionStore.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing {

// An unsigned JWT whose payload carries "origin_jti" (and "sub").
inline std::string sessionToken(const std::string& originJTI, const std::string& serial) {
    // The texts go into the JSON unescaped, so originJTI and serial must not contain quotes or
    // backslashes.
    const std::string header = R"({"alg":"none"})";
    const std::string payload = R"({"origin_jti":")" + originJTI + R"(","sub":")" + serial + R"("})";
    auto part = [](const std::string& text) {
        return Base64::encodeURLSafe(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // The serial also ends the signature part. ("jti-1", "t1") and ("jti-1", "t2") thus give
    // different tokens that share one origin_jti.
    return part(header) + "." + part(payload) + ".sig-" + serial;
}

// The refresh token depends on the sign-in alone: "jti-1" gives "refresh-jti-1" for serial "t1"
// and "t2" alike. The token's "sub" is the serial, which need not equal userID.
inline AccountSession makeSession(const std::string& userID, const std::string& originJTI,
                                  const std::string& serial, Date expiresAt,
                                  std::optional<std::string> email = std::nullopt,
                                  std::optional<bool> registered = true) {
    return AccountSession{sessionToken(originJTI, serial), "refresh-" + originJTI, expiresAt, userID,
                          std::move(email), registered};
}

class ScriptedAuth final : public AccountAuthing {
public:
    // How long a refresh is on the network (on the manual executor's clock).
    static constexpr std::chrono::seconds refreshLatency{10};

    // Held by reference, so the executor must outlive this client.
    explicit ScriptedAuth(ManualExecutor& executor) : executor_(executor) {}

    std::deque<AccountSession> signIns;
    std::deque<AccountSession> emailCodeSessions;
    // Each refresh takes the next answer: a session, or an error to throw.
    std::deque<AccountSession> refreshes;
    // Looked at before refreshes, one entry per refresh. A null entry means that this refresh does
    // not fail and goes on to take a session.
    std::deque<std::exception_ptr> refreshFailures;
    bool networkDown = false;

    int refreshCalls = 0;
    std::vector<std::string> refreshedFrom;
    std::vector<std::string> signedOutTokens;
    std::vector<std::string> revokedRefreshTokens;
    std::vector<std::string> otherSessionsTokens;

    Task<AccountSession> signIn(std::string, std::string) override {
        if (networkDown) throw AccountAuthError::server(0, "offline");
        AccountSession session = signIns.front();
        signIns.pop_front();
        co_return session;
    }

    Task<AccountSession> verifyEmailCode(std::string, std::string) override {
        AccountSession session = emailCodeSessions.front();
        emailCodeSessions.pop_front();
        co_return session;
    }

    Task<AccountSession> refresh(std::string refreshToken) override {
        // Recorded before the wait, so a test can check that a refresh has started while it is
        // still unanswered.
        ++refreshCalls;
        refreshedFrom.push_back(refreshToken);
        co_await sleepFor(executor_, refreshLatency);
        // The answer is chosen after the wait, so queues and networkDown may still be changed
        // while the refresh is pending.
        if (!refreshFailures.empty()) {
            std::exception_ptr failure = refreshFailures.front();
            refreshFailures.pop_front();
            if (failure) std::rethrow_exception(failure);
        }
        if (networkDown) throw AccountAuthError::server(0, "offline");
        AccountSession session = refreshes.front();
        refreshes.pop_front();
        co_return session;
    }

    Task<void> signOut(std::string accessToken) override {
        // Throws before recording: a listed token is one whose sign-out got through.
        if (networkDown) throw AccountAuthError::server(0, "offline");
        signedOutTokens.push_back(std::move(accessToken));
        co_return;
    }

    Task<void> revokeRefreshToken(std::string refreshToken) override {
        if (networkDown) throw AccountAuthError::server(0, "offline");
        revokedRefreshTokens.push_back(std::move(refreshToken));
        co_return;
    }

    Task<void> signOutOtherSessions(std::string accessToken) override {
        otherSessionsTokens.push_back(std::move(accessToken));
        co_return;
    }

private:
    ManualExecutor& executor_;
};

class ScriptedSessionStore final : public AccountSessionStore {
public:
    std::optional<AccountSession> stored;
    std::exception_ptr loadFailure;
    bool refuseSaves = false;
    int saves = 0;

    std::optional<AccountSession> load() override {
        if (loadFailure) std::rethrow_exception(loadFailure);
        return stored;
    }
    void save(const AccountSession& session) override {
        // Refusing comes first, so the earlier session stays stored and saves counts successful
        // writes alone.
        if (refuseSaves) throw KeychainSeamError::unexpectedStatus(-25308);
        ++saves;
        stored = session;
    }
    void clear() override { stored.reset(); }
};

class RecordingVaultKeyStore final : public PersistedVaultKeyStoring {
public:
    std::map<std::string, SymmetricKey> copies;
    std::vector<std::string> removed;
    int sweeps = 0;
    int wrappingKeyDestroyed = 0;
    bool listingFails = false;
    std::optional<PersistedVaultKeyRead> nextRead;

    PersistedVaultKeyWrite store(const SymmetricKey& key, const std::string& userID) override {
        copies.insert_or_assign(userID, key);
        return PersistedVaultKeyWrite::keychainOnly();
    }
    PersistedVaultKeyRead load(const std::string& userID) override {
        // Used once: the exchange empties nextRead, and the following load reads copies again.
        if (nextRead) return *std::exchange(nextRead, std::nullopt);
        auto found = copies.find(userID);
        return found == copies.end() ? PersistedVaultKeyRead::absent() : PersistedVaultKeyRead::found(found->second);
    }
    bool remove(const std::string& userID) override {
        // Recorded even when there is no copy to erase.
        removed.push_back(userID);
        return copies.erase(userID) > 0;
    }
    std::optional<std::vector<std::string>> storedUserIDs() override {
        if (listingFails) return std::nullopt;
        std::vector<std::string> ids;
        for (const auto& [id, key] : copies) ids.push_back(id);
        return ids;
    }
    // With copies of "u1" and "old", keeping "u1" erases "old" and returns 1. Without an id to
    // keep, all copies go. A failed listing erases nothing and is not counted in sweeps.
    std::optional<std::size_t> sweep(const std::optional<std::string>& keeping) override {
        if (listingFails) return std::nullopt;
        ++sweeps;
        std::size_t count = 0;
        for (auto it = copies.begin(); it != copies.end();) {
            if (keeping && it->first == *keeping) {
                ++it;
            } else {
                // erase returns the next position; the erased iterator must not be advanced.
                it = copies.erase(it);
                ++count;
            }
        }
        return count;
    }
    bool destroyWrappingKey() override {
        // Counts the call and leaves copies alone.
        ++wrappingKeyDestroyed;
        return true;
    }
};

// The manager's queue and clock in virtual time, and its tasks run there to their end.
struct ManualSessionTime {
    Date in(double seconds) const {
        return Date(Date::fromTimePoint(clock->wallNow()).timeIntervalSinceReferenceDate() + seconds);
    }

    template <typename T>
    JoinHandle<T> start(Task<T> task) {
        // Runs what is ready without moving the clock, so a task that waits on a refresh comes
        // back still pending.
        JoinHandle<T> handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }
    template <typename T>
    T run(Task<T> task) {
        // Asks for the result at once. Use start for a task that the test wants to catch while it
        // waits.
        JoinHandle<T> handle = start(std::move(task));
        return handle.result();
    }

    // Must be declared before executor, which is built from it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ManualExecutor executor{*clock};
};

} // namespace velmora::testing
