/*
 * Sets up the manager's state and decides when passes run. The user setting, the exclusion set and
 * the device id are kept in the defaults, while the error count, activity counter and operation
 * count live in memory and feed the interval, back-off and quota calculations. performSync
 * consults those calculations and calls scheduleDeferredSync, which waits on the main executor and
 * then calls performSync again. At most one wait is current: a new schedule cancels the one before
 * it, and so does the destructor.
 */
#include "app/cloudkit/CloudKitManager.hpp"

#include "app/security/policy/AdminPolicyManager.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// The start of the last pass before any pass ran: long ago.
constexpr Date managerDistantPast{-63114076800.0};

// A double holds every whole number up to 2^53 exactly, so a draw divided by this scale gives a
// fraction from 0 to 1 without rounding the draw.
constexpr std::uint64_t jitterScale = 1ull << 53;

std::uint64_t systemJitterDraw() {
    // Uniform on 0...2^53: 54 random bits, redrawn above 2^53.
    for (;;) {
        std::uint64_t value = 0;
        const Bytes bytes = Random::bytes(sizeof(value));
        std::memcpy(&value, bytes.data(), sizeof(value));
        // The mask is 2^54 - 1. Slightly more than half of the masked values are accepted, so
        // about two rounds are needed on average; redrawing keeps the values equally likely, which
        // clamping would not.
        value &= (jitterScale << 1) - 1;
        if (value <= jitterScale) return value;
    }
}

} // namespace

// One scheduled wait. The manager and the waiting coroutine share it, so the coroutine can still
// read its token after the manager has moved on to a newer one.
struct CloudKitManager::DeferredSync {
    CancellationSource cancellation;
};

// The defaults store and the clock are used here without a check, so the environment must supply
// both. An absent policy gate, jitter source or scope maker is replaced by a default.
CloudKitManager::CloudKitManager(Environment environment)
    : environment_(std::move(environment)), privateDatabase_(environment_.privateDatabase),
      container_(environment_.container) {
    if (!environment_.drawJitter) environment_.drawJitter = systemJitterDraw;
    if (!environment_.makeScope) environment_.makeScope = &ScratchPaths::makeScope;
    MissingCollaborators missing;
    missing.note(static_cast<bool>(environment_.isCloudSyncAllowed), "isCloudSyncAllowed",
                 "cloud sync counts as forbidden");
    missing.note(environment_.services != nullptr, "its item services", "no clip is converted or applied");
    missing.report(logger_, "The cloud sync manager");
    if (!environment_.isCloudSyncAllowed) environment_.isCloudSyncAllowed = [] { return false; };
    UserDefaults& defaults = *environment_.defaults;
    // Assigned directly rather than through the setter, which would write the value back and reset
    // the status.
    iCloudSyncEnabled_ = defaults.boolForKey(iCloudSyncEnabledKey);
    if (auto stored = defaults.stringArrayForKey(excludedFromSyncKey)) {
        excludeFromSync_ = std::set<std::string>(stored->begin(), stored->end());
    }
    // Makes the elapsed time huge, so the interval gate does not hold back the first pass.
    lastSyncTime_ = managerDistantPast;
    quotaResetTime_ = currentDate();
}

CloudKitManager::~CloudKitManager() {
    // The waiting coroutine holds a plain pointer to this manager; a cancelled token makes it
    // return before it calls performSync.
    if (deferredSyncTask_) deferredSyncTask_->cancellation.cancel();
}

// The returned function keeps a reference, so the policy manager must outlive it. It reads the
// policy anew on each call, which lets a change take effect in the middle of a pass; a policy that
// is not enabled permits sync.
std::function<bool()> CloudKitManager::defaultPolicyGate(const AdminPolicyManager& policies) {
    return [&policies] {
        const AdminPolicy policy = policies.effectivePolicy();
        if (!policy.isEnabled) return true;
        return policy.allowCloudSync;
    };
}

Date CloudKitManager::currentDate() const { return Date::fromTimePoint(environment_.clock->wallNow()); }

void CloudKitManager::setICloudSyncEnabled(bool enabled) {
    iCloudSyncEnabled_ = enabled;
    environment_.defaults->set(iCloudSyncEnabledKey, enabled);
    syncStatus_ = CloudKitItemSyncStatus::of(CloudKitItemSyncStatus::Kind::unknown);
}

// Replaces the whole set in memory and in the defaults together; addExcluded goes through here so
// that the two do not drift apart.
void CloudKitManager::setExcludeFromSync(std::set<std::string> ids) {
    excludeFromSync_ = std::move(ids);
    DefaultsValue::Array list;
    for (const auto& id : excludeFromSync_) list.emplace_back(id);
    environment_.defaults->set(excludedFromSyncKey, std::move(list));
}

void CloudKitManager::addExcluded(const std::string& id) {
    auto ids = excludeFromSync_;
    ids.insert(id);
    setExcludeFromSync(std::move(ids));
}

// The id is made on the first call and stored, so later calls and launches give the same one while
// the stored value remains.
std::string CloudKitManager::getDeviceID() {
    if (auto stored = environment_.defaults->stringForKey(deviceIDKey)) return *stored;
    std::string made = Uuid::random().uuidString();
    environment_.defaults->set(deviceIDKey, made);
    return made;
}

bool CloudKitManager::servicesPresent(const char* operation) const {
    if (environment_.services) return true;
    logger_.error("{} skipped: the application's clip services are missing", {pub(operation)});
    return false;
}

// Without a container the status stays as it was. An account state that cannot be determined
// becomes unknown, with which performSync does not start.
Task<void> CloudKitManager::checkiCloudAvailability() {
    if (!container_) co_return;
    try {
        auto ask = container_->accountStatus();
        const CKAccountStatus status = co_await std::move(ask);
        using Kind = CloudKitItemSyncStatus::Kind;
        switch (status) {
        case CKAccountStatus::available:
            syncStatus_ = CloudKitItemSyncStatus::of(Kind::available);
            break;
        case CKAccountStatus::noAccount:
            syncStatus_ = CloudKitItemSyncStatus::of(Kind::noAccount);
            break;
        case CKAccountStatus::restricted:
            syncStatus_ = CloudKitItemSyncStatus::of(Kind::restricted);
            break;
        case CKAccountStatus::temporarilyUnavailable:
            syncStatus_ = CloudKitItemSyncStatus::of(Kind::temporarilyUnavailable);
            break;
        case CKAccountStatus::couldNotDetermine:
            syncStatus_ = CloudKitItemSyncStatus::of(Kind::unknown);
            break;
        }
    } catch (...) {
        logger_.error("Checking the iCloud account failed ({}); the sync status shows the failure",
                      {pub(currentExceptionTypeName())});
        syncStatus_ = CloudKitItemSyncStatus::failed(std::current_exception());
    }
}

// --- Scheduling, back-off and quota ------------------------------------------------------

double CloudKitManager::requiredSyncInterval() const {
    // Doubles with each error in a row: one gives the base, two give twice the base, three give
    // four times. This term has no cap of its own; the cap below applies to the sum with the
    // default and activity parts.
    const double backoff =
        consecutiveErrors_ >= 1 ? baseBackoffInterval * std::pow(2.0, static_cast<double>(consecutiveErrors_ - 1)) : 0;
    const double activity =
        recentActivityCounter_ > 0 ? static_cast<double>(recentActivityCounter_) * activityBackoffInterval : 0;
    return std::min(defaultSyncInterval + backoff + activity, maxSyncInterval);
}

bool CloudKitManager::checkQuotaAvailable(Date now) {
    // The window is fixed, not sliding: the count drops to zero at the first check made
    // quotaWindow or more after the last reset, and the new window starts at that check.
    if (now.timeIntervalSince(quotaResetTime_) >= quotaWindow) {
        operationCount_ = 0;
        quotaResetTime_ = now;
    }
    return operationCount_ < maxOperationsPerHour;
}

// A positive server hint is used as it is, up to the cap and without jitter; zero or a negative
// hint falls through to the computed delay. After three errors the base is four times
// baseBackoffInterval, and a draw of 2^52 halves that to twice the interval.
double CloudKitManager::calculateBackoffDelay(std::optional<double> retryAfter, bool jitter) {
    if (retryAfter && *retryAfter > 0) return std::min(*retryAfter, maxBackoffInterval);
    const std::int64_t exponent = std::max<std::int64_t>(consecutiveErrors_ - 1, 0);
    const double base =
        std::min(baseBackoffInterval * std::pow(2.0, static_cast<double>(exponent)), maxBackoffInterval);
    if (jitter && base > 0) {
        const std::uint64_t k = environment_.drawJitter();
        // Covers a supplied jitter source that draws above the scale, so the delay never exceeds
        // the base.
        if (k >= jitterScale) return base;
        return base * static_cast<double>(k) / static_cast<double>(jitterScale);
    }
    return base;
}

std::optional<double> CloudKitManager::retryHint(const std::exception_ptr& error) {
    auto cloud = CKErrors::cloudError(error);
    if (!cloud) return std::nullopt;
    if (const auto& entry = cloud->retryAfterEntry()) {
        // The error's own entry is preferred when it holds a double; otherwise the error's
        // computed hint is used, which may be absent too.
        if (const double* seconds = std::get_if<double>(&*entry)) return *seconds;
    }
    return cloud->retryAfterSeconds();
}

void CloudKitManager::scheduleDeferredSync(double delay) {
    if (!environment_.isCloudSyncAllowed()) {
        logger_.info("[CloudKitManager] scheduleDeferredSync suppressed by admin policy (CLIP-332)");
        return;
    }
    // Cancelling affects only the wait. A pass started by a deferred task may schedule the next
    // one and cancel its own token here; that token was already tested, so the pass carries on.
    if (deferredSyncTask_) deferredSyncTask_->cancellation.cancel();
    auto deferred = std::make_shared<DeferredSync>();
    deferredSyncTask_ = deferred;
    // A negative delay becomes zero, and 1.5 s becomes 1,500,000,000 ns.
    const auto wait = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(delay, 0.0) * 1e9));
    // The lambda captures nothing and takes all it needs as parameters, because parameters are
    // kept in the coroutine's frame. Captures would live in the lambda object, which is gone once
    // this method returns.
    auto run = [](CloudKitManager* self, Executor* main, std::shared_ptr<DeferredSync> own,
                  std::chrono::nanoseconds pause) -> Task<void> {
        const CancellationToken token = own->cancellation.token();
        try {
            co_await sleepFor(*main, pause, token);
        } catch (const CancelledError&) {
            // A newer schedule took this one's place: the token says so below.
        } catch (...) {
            // A failed sleep only ends the wait.
            self->logger_.error("The deferred sync's wait failed ({}); the pass runs now",
                                {pub(currentExceptionTypeName())});
        }
        // Tested after every way the wait can end, so a wait that finished just as it was replaced
        // does not start a second pass.
        if (token.isCancelled()) co_return;
        auto pass = self->performSync();
        co_await std::move(pass);
    };
    auto task = run(this, environment_.main, deferred, wait);
    spawn(*environment_.main, std::move(task));
}

} // namespace velmora
