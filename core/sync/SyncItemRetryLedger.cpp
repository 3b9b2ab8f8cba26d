/*
 * Keeps failures by item id in two tables, one per direction, and answers whether a given version
 * of an item may be tried now. Recording a failure raises the attempt count and sets the end of a
 * delay, which the withheld queries compare with the time. An entry outlives its delay, so the
 * count goes on growing until a clear, a reset or another version ends it. The withheld queries
 * also write, since they drop an entry whose version differs from the one asked about.
 */
#include "core/sync/SyncItemRetryLedger.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// NaN needs its own test because it compares false with 0; positive infinity passes through and,
// as the maximum, means no cap.
double ledgerSeconds(double value) { return std::isnan(value) || value < 0 ? 0.0 : value; }

} // namespace

SyncItemRetryLedger::SyncItemRetryLedger(int maxAttempts, double baseBackoff, double maxBackoff, NowSource now)
    : maxAttempts_(std::max(maxAttempts, 1)), baseBackoff_(ledgerSeconds(baseBackoff)),
      maxBackoff_(ledgerSeconds(maxBackoff)), now_(std::move(now)) {}

Date SyncItemRetryLedger::currentTime() const { return now_(); }

bool SyncItemRetryLedger::isExhausted(const Entry& entry) const {
    return entry.isPermanent || entry.attempts >= maxAttempts_;
}

// The caller holds mutex_, as table is one of the two guarded maps. With 5 attempts, a base of 10
// and a maximum of 60 seconds, failures of one version wait 10, 20, 40 and 60 (80 capped); the
// fifth sets no delay and returns true.
bool SyncItemRetryLedger::countFailure(Table& table, const std::string& id, std::int64_t version,
                                       SyncItemIssue::Reason reason, bool wasUnhydratedWithoutIssue, Date now) {
    int previous = 0;
    // Only failures of the same version add up; a failure of another version starts again at
    // attempt 1 and replaces the entry.
    if (auto held = table.find(id); held != table.end() && held->second.version == version) {
        previous = held->second.attempts;
    }
    Entry entry;
    entry.version = version;
    entry.attempts = previous + 1;
    const bool exhausted = entry.attempts >= maxAttempts_;
    if (!exhausted) {
        // 2^(attempts-1) grows past any sane bound quickly; cap the exponent.
        const double factor = std::ldexp(1.0, std::min(entry.attempts - 1, 1000));
        // The capped exponent keeps factor finite, so a base of 0 gives a delay of 0 and not the
        // NaN of 0 times infinity.
        entry.backoffUntil = now.addingTimeInterval(std::min(factor * baseBackoff_, maxBackoff_));
    }
    entry.reason = std::move(reason);
    entry.wasUnhydratedWithoutIssue = wasUnhydratedWithoutIssue;
    table.insert_or_assign(id, std::move(entry));
    return exhausted;
}

bool SyncItemRetryLedger::recordInboundFailure(const std::string& id, std::int64_t version,
                                               SyncItemIssue::Reason reason, bool wasUnhydratedWithoutIssue,
                                               std::optional<Date> now) {
    MutexLock lock(mutex_);
    return countFailure(inboundByID_, id, version, std::move(reason), wasUnhydratedWithoutIssue, now ? *now : now_());
}

bool SyncItemRetryLedger::recordOutboundFailure(const std::string& id, std::int64_t version,
                                                SyncItemIssue::Reason reason, std::optional<Date> now) {
    using Kind = SyncItemIssue::Reason::Kind;
    if (reason.kind == Kind::oversized || reason.kind == Kind::rejectedByTransport) {
        // Done before this method locks, because the skip takes mutex_ itself.
        recordPermanentOutboundSkip(id, version, std::move(reason));
        return true;
    }
    MutexLock lock(mutex_);
    return countFailure(outboundByID_, id, version, std::move(reason), false, now ? *now : now_());
}

void SyncItemRetryLedger::recordPermanentOutboundSkip(const std::string& id, std::int64_t version,
                                                      SyncItemIssue::Reason reason) {
    MutexLock lock(mutex_);
    Entry entry;
    entry.version = version;
    // A full count with no backoffUntil makes the entry read as exhausted at once, so no delay
    // ever ends for it.
    entry.attempts = maxAttempts_;
    entry.isPermanent = true;
    entry.reason = std::move(reason);
    outboundByID_.insert_or_assign(id, std::move(entry));
}

void SyncItemRetryLedger::clearInbound(const std::string& id) {
    MutexLock lock(mutex_);
    inboundByID_.erase(id);
}

void SyncItemRetryLedger::clearOutbound(const std::string& id) {
    MutexLock lock(mutex_);
    outboundByID_.erase(id);
}

std::optional<SyncItemRetryLedger::InboundWithheld> SyncItemRetryLedger::inboundWithheldOutcome(
    const std::string& id, std::int64_t version, std::optional<Date> now) {
    MutexLock lock(mutex_);
    auto held = inboundByID_.find(id);
    if (held == inboundByID_.end()) return std::nullopt;
    const Entry& entry = held->second;
    if (entry.version != version) {
        // The erase ends the life of entry, which must not be read after it.
        inboundByID_.erase(held);
        return std::nullopt;
    }
    // Must come before the delay test: an exhausted entry has no backoffUntil, and the test below
    // would let it go on.
    if (isExhausted(entry)) return InboundWithheld{entry.reason, entry.wasUnhydratedWithoutIssue};
    const Date moment = now ? *now : now_();
    // The end itself is no longer held back: with a delay until 10:05:00, a query at exactly
    // 10:05:00 lets the item go on.
    if (!entry.backoffUntil || !(moment < *entry.backoffUntil)) return std::nullopt;
    // Silent only while the delay runs; once exhausted, the same entry reports its reason through
    // the branch above.
    if (entry.wasUnhydratedWithoutIssue) return InboundWithheld{std::nullopt, true};
    return InboundWithheld{entry.reason, false};
}

std::optional<SyncItemIssue::Reason> SyncItemRetryLedger::outboundWithheldReason(const std::string& id,
                                                                                 std::int64_t version,
                                                                                 std::optional<Date> now) {
    MutexLock lock(mutex_);
    auto held = outboundByID_.find(id);
    if (held == outboundByID_.end()) return std::nullopt;
    const Entry& entry = held->second;
    if (entry.version != version) {
        outboundByID_.erase(held);
        return std::nullopt;
    }
    if (isExhausted(entry)) return entry.reason;
    const Date moment = now ? *now : now_();
    if (!entry.backoffUntil || !(moment < *entry.backoffUntil)) return std::nullopt;
    return entry.reason;
}

void SyncItemRetryLedger::resetTransientFailures() {
    MutexLock lock(mutex_);
    // Only outbound skips are marked permanent in this class, so this empties the inbound table.
    std::erase_if(inboundByID_, [](const auto& pair) { return !pair.second.isPermanent; });
    std::erase_if(outboundByID_, [](const auto& pair) { return !pair.second.isPermanent; });
}

std::optional<Date> SyncItemRetryLedger::earliestRetryDate() const {
    MutexLock lock(mutex_);
    std::optional<Date> earliest;
    for (const Table* table : {&inboundByID_, &outboundByID_}) {
        for (const auto& [id, entry] : *table) {
            // Exhausted entries wait for a new version and not for a time, so they must not set
            // the next retry.
            if (isExhausted(entry) || !entry.backoffUntil) continue;
            if (!earliest || *entry.backoffUntil < *earliest) earliest = entry.backoffUntil;
        }
    }
    return earliest;
}

std::optional<SyncItemRetryLedger::Entry> SyncItemRetryLedger::inboundEntry(const std::string& id) const {
    MutexLock lock(mutex_);
    auto held = inboundByID_.find(id);
    if (held == inboundByID_.end()) return std::nullopt;
    // Copied while the lock is held, so the caller's entry is unaffected by later changes; unlike
    // the withheld query, this ignores the version and removes nothing.
    return held->second;
}

std::optional<SyncItemRetryLedger::Entry> SyncItemRetryLedger::outboundEntry(const std::string& id) const {
    MutexLock lock(mutex_);
    auto held = outboundByID_.find(id);
    if (held == outboundByID_.end()) return std::nullopt;
    return held->second;
}

} // namespace velmora
