#include "app/security/access/AccessControlManager.hpp"

#include "app/security/PolicyAuditEvent.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <charconv>
#include <cmath>

namespace velmora {

namespace {

// A number of seconds the way the audit log has always shown it: "300.0", "12.5".
std::string lockoutDurationText(double seconds) {
    if (std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < 1e15) {
        return std::to_string(static_cast<long long>(seconds)) + ".0";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return std::string(buffer, result.ptr);
}

} // namespace

AccessControlManager::AccessControlManager(Environment environment) : environment_(std::move(environment)) {
    MissingCollaborators missing;
    missing.note(environment_.audit != nullptr, "audit log", "lock-outs are not audited");
    missing.note(static_cast<bool>(environment_.readKeychainItem), "keychain", "no stored access policies");
    missing.report(logger_, "AccessControlManager");
    setupRoleHierarchy();
    loadAccessPolicies();
    scheduleAnalysis();
    scheduleCleanup();
}

AccessControlManager::~AccessControlManager() {
    analysisTimer_.cancel();
    cleanupTimer_.cancel();
}

Date AccessControlManager::now() const { return Date::fromTimePoint(environment_.clock.wallNow()); }

void AccessControlManager::scheduleAnalysis() {
    analysisTimer_ = environment_.main.postAfter(analysisInterval, [this] {
        analyzeAccessPatterns();
        scheduleAnalysis();
    });
}

void AccessControlManager::scheduleCleanup() {
    cleanupTimer_ = environment_.main.postAfter(cleanupInterval, [this] {
        cleanupCache();
        scheduleCleanup();
    });
}

void AccessControlManager::setupRoleHierarchy() {
    using R = PinboardRole;
    roleHierarchy.set({
        {R::owner, {R::admin, R::editor, R::contributor, R::viewer, R::guest}},
        {R::admin, {R::editor, R::contributor, R::viewer, R::guest}},
        {R::editor, {R::contributor, R::viewer, R::guest}},
        {R::contributor, {R::viewer, R::guest}},
        {R::viewer, {R::guest}},
        {R::guest, {}},
    });
}

namespace {

// The stored policies' bytes; nothing when there are none or the read fails (the keychain front
// logs its own failures).
std::optional<Bytes> storedAccessPolicies(const std::function<std::optional<Bytes>(const std::string&)>& read) {
    try {
        return read(AccessControlManager::accessPoliciesAccount);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void AccessControlManager::loadAccessPolicies() {
    if (!environment_.readKeychainItem) return;
    if (!environment_.keychainReads) {
        applyStoredPolicies(storedAccessPolicies(environment_.readKeychainItem));
        return;
    }
    environment_.keychainReads->post(
        [read = environment_.readKeychainItem, &main = environment_.main, alive = std::weak_ptr<bool>(alive_), this] {
            auto data = storedAccessPolicies(read);
            main.post([alive, this, data = std::move(data)] {
                if (alive.lock()) applyStoredPolicies(data);
            });
        });
}

void AccessControlManager::applyStoredPolicies(const std::optional<Bytes>& data) {
    if (!data) return;
    auto policies = AccessPolicy::decodeMapping(std::span<const std::uint8_t>(data->data(), data->size()));
    if (!policies) return;
    accessPolicies.set(std::move(*policies));
}

void AccessControlManager::cleanupCache() {
    const Date current = now();
    std::erase_if(permissionCache, [current](const auto& entry) {
        return !(current.timeIntervalSince(entry.second.timestamp) < cacheExpirationInterval);
    });
}

void AccessControlManager::invalidateCacheForUser(const Uuid& userId, const std::optional<Uuid>& pinboardId) {
    std::string prefix = userId.uuidString() + "_";
    if (pinboardId) prefix += pinboardId->uuidString();
    std::erase_if(permissionCache, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

void AccessControlManager::analyzeAccessPatterns() {
    std::map<Uuid, std::size_t> recentByUser;
    for (const AccessAttempt& attempt : accessAttempts) {
        if (now().timeIntervalSince(attempt.timestamp) < recentAttemptWindow) ++recentByUser[attempt.userId];
    }
    for (const auto& [userId, count] : recentByUser) {
        if (count > static_cast<std::size_t>(std::max(suspiciousActivityThreshold, 0))) {
            logger_.error("Suspicious access pattern detected for user {}", {priv(userId.uuidString())});
            lockUser(userId, lockoutDuration);
        }
    }
    const Date cutoff = now().addingTimeInterval(-attemptRetention);
    std::erase_if(accessAttempts, [cutoff](const AccessAttempt& attempt) { return attempt.timestamp < cutoff; });
}

void AccessControlManager::lockUser(const Uuid& userId, double durationSeconds) {
    lockedUsers[userId] = now().addingTimeInterval(durationSeconds);
    invalidateCacheForUser(userId, std::nullopt);
    if (environment_.audit) {
        environment_.audit->logSecurityEvent(
            makePolicyAuditEvent(SecurityAuditEvent::EventType::securityEvent, now(),
                                 {{"action", "lock_user"},
                                  {"user_id", userId.uuidString()},
                                  {"duration", lockoutDurationText(durationSeconds)}}));
    }
    logger_.error("Locked user {} for {} seconds due to suspicious activity",
                  {priv(userId.uuidString()), pub(lockoutDurationText(durationSeconds))});
}

} // namespace velmora
