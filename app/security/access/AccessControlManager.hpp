#pragma once

#include "app/security/access/AccessControlManagerProtocol.hpp"
#include "app/security/access/AccessPolicy.hpp"
#include "app/security/SecurityLevel.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class SecurityAuditSink;

// The context of one access attempt.
struct AccessContext {
    std::optional<std::string> clientIP;
    std::optional<std::string> deviceId;
    bool hasUserConsent = false;
    std::optional<std::string> authenticationMethod;
    Date timestamp{};
};

struct AccessAttempt {
    Uuid userId;
    Uuid pinboardId;
    Permission permission = Permission::read;
    Date timestamp{};
    AccessContext context;
};

struct CachedPermission {
    bool hasPermission = false;
    Date timestamp{};
};

struct PolicyViolation {
    Uuid userId;
    Permission permission = Permission::read;
    std::string reason;
    Date timestamp{};
};

// Holds the shared pinboards' access state: the stored access policies, the
// role table, the two authentication settings mirrored from the General
// settings, a permission cache, recent access attempts and user lock-outs.
//
// It publishes and keeps; it refuses, hides or delays nothing anywhere. Every
// 30 s it locks each user with more than `suspiciousActivityThreshold` attempts
// in the last 300 s (audited), then forgets attempts older than an hour; every
// 60 s it drops cache entries 300 s old or older.
//
// Lives on the main executor: construction, the passes and every member run there.
class AccessControlManager final : public AccessControlManagerProtocol {
public:
    static constexpr const char* accessPoliciesAccount = "access_policies";
    static constexpr std::chrono::seconds analysisInterval{30};
    static constexpr std::chrono::seconds cleanupInterval{60};
    static constexpr double cacheExpirationInterval = 300;
    static constexpr double recentAttemptWindow = 300;
    static constexpr double attemptRetention = 3600;

    struct Environment {
        Executor& main;
        const Clock& clock;
        SecurityAuditSink* audit = nullptr;
        // Reads a keychain item by account name without user interaction:
        // its data, nothing when there is none; may throw.
        std::function<std::optional<Bytes>(const std::string& account)> readKeychainItem{};
        // Where that read runs: the keyring is another process, and main does not wait for it;
        // the policies read there are put in on main. Without one it runs during construction.
        Executor* keychainReads = nullptr;
        // The security manager's current level; held for the access checks to come.
        std::function<SecurityLevel()> currentSecurityLevel{};
    };

    // Sets the role table, loads the stored policies and starts both passes.
    explicit AccessControlManager(Environment environment);
    ~AccessControlManager() override;
    AccessControlManager(const AccessControlManager&) = delete;
    AccessControlManager& operator=(const AccessControlManager&) = delete;

    Published<std::map<Uuid, AccessPolicy>> accessPolicies;
    Published<std::map<Uuid, std::set<Permission>>> activePermissions;
    Published<std::map<PinboardRole, std::set<PinboardRole>>> roleHierarchy;
    Published<bool> requiresAuthentication{true};
    Published<AuthenticationFrequency> authenticationFrequency{AuthenticationFrequency::hourly};

    // Keyed by the user's id text, "_", then the pinboard's id text.
    std::map<std::string, CachedPermission> permissionCache;
    std::vector<AccessAttempt> accessAttempts;
    int suspiciousActivityThreshold = 5;
    double lockoutDuration = 300;
    // Each locked user's lock expiry.
    std::map<Uuid, Date> lockedUsers;
    std::vector<PolicyViolation> policyViolations;

    // --- AccessControlManagerProtocol ---
    bool requiresAuthenticationSetting() const override { return requiresAuthentication.get(); }
    void setRequiresAuthentication(bool value) override { requiresAuthentication.set(value); }
    AuthenticationFrequency authenticationFrequencySetting() const override { return authenticationFrequency.get(); }
    void setAuthenticationFrequency(AuthenticationFrequency value) override { authenticationFrequency.set(value); }

    // owner above admin above editor above contributor above viewer above guest.
    void setupRoleHierarchy();
    // Replaces accessPolicies with the keychain item "access_policies" (once read, when the read
    // runs on `keychainReads`); any failure (the read throws, no item, unreadable data) leaves
    // them, silently.
    void loadAccessPolicies();
    // Keeps the entries younger than 300 s (a future time counts as young).
    void cleanupCache();
    // Drops the user's entries, of every pinboard or of one.
    void invalidateCacheForUser(const Uuid& userId, const std::optional<Uuid>& pinboardId);
    void analyzeAccessPatterns();
    // Records the lock, drops the user's cache entries, audits it and logs it.
    void lockUser(const Uuid& userId, double durationSeconds);

private:
    Date now() const;
    void applyStoredPolicies(const std::optional<Bytes>& data);
    void scheduleAnalysis();
    void scheduleCleanup();

    const Logger logger_{"AccessControl"};
    Environment environment_;
    TimerHandle analysisTimer_;
    TimerHandle cleanupTimer_;
    // Gone with the manager: a keychain read that ends later puts nothing in.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
