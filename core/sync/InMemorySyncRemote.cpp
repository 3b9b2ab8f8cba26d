/*
 * Holds the server state that several transports share: records by id, the call log and the
 * planned faults, all under one mutex. A transport awaits enter first, which logs the call and may
 * throw or hang, and then works on the records through the plain methods. The size limit and the
 * withheld bodies are only stored here; put does not check them, so the transport has to apply
 * them.
 */
#include "core/sync/InMemorySyncRemote.hpp"

#include "platform/runtime/SleepFor.hpp"

namespace velmora {

InMemorySyncRemote::InMemorySyncRemote(Executor& executor) : executor_(executor) {}

std::vector<SyncBlob> InMemorySyncRemote::records() const {
    MutexLock lock(mutex_);
    std::vector<SyncBlob> result;
    result.reserve(records_.size());
    for (const auto& [id, blob] : records_) result.push_back(blob);
    return result;
}

std::optional<SyncBlob> InMemorySyncRemote::record(const std::string& id) const {
    MutexLock lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) return std::nullopt;
    return found->second;
}

void InMemorySyncRemote::put(SyncBlob blob) {
    MutexLock lock(mutex_);
    // The id is copied out first, because the blob is moved away in the same call that needs the
    // id as its key.
    std::string id = blob.id;
    records_.insert_or_assign(std::move(id), std::move(blob));
}

void InMemorySyncRemote::erase(const std::string& id) {
    MutexLock lock(mutex_);
    records_.erase(id);
}

void InMemorySyncRemote::setTombstoneHorizon(std::optional<Date> horizon) {
    MutexLock lock(mutex_);
    horizon_ = horizon;
}

std::optional<Date> InMemorySyncRemote::tombstoneHorizon() const {
    MutexLock lock(mutex_);
    return horizon_;
}

// One plan is kept per operation, so a second one replaces the first. With callsFirst at 2, two
// calls go through, the third throws, and the plan is then gone.
void InMemorySyncRemote::failNext(Operation operation, SyncTransportError error, int callsFirst) {
    MutexLock lock(mutex_);
    failures_.insert_or_assign(operation, PlannedFailure{callsFirst, std::move(error)});
}

void InMemorySyncRemote::hangNext(Operation operation) {
    MutexLock lock(mutex_);
    hangs_.insert(operation);
}

// Replaces both the ids and the reason, so leaving the reason out clears an earlier one.
void InMemorySyncRemote::withholdBodies(std::set<std::string> ids, std::optional<SyncItemIssue::Reason> reason) {
    MutexLock lock(mutex_);
    withheld_ = std::move(ids);
    withheldReason_ = std::move(reason);
}

std::optional<SyncItemIssue::Reason> InMemorySyncRemote::withheldReason() const {
    MutexLock lock(mutex_);
    return withheldReason_;
}

std::set<std::string> InMemorySyncRemote::withheldBodies() const {
    MutexLock lock(mutex_);
    return withheld_;
}

void InMemorySyncRemote::setMaxBlobBytes(std::optional<std::int64_t> limit) {
    MutexLock lock(mutex_);
    maxBlobBytes_ = limit;
}

std::optional<std::int64_t> InMemorySyncRemote::maxBlobBytes() const {
    MutexLock lock(mutex_);
    return maxBlobBytes_;
}

std::vector<InMemorySyncRemote::Call> InMemorySyncRemote::calls() const {
    MutexLock lock(mutex_);
    return calls_;
}

std::vector<InMemorySyncRemote::Call> InMemorySyncRemote::calls(Operation operation) const {
    MutexLock lock(mutex_);
    std::vector<Call> matching;
    for (const auto& call : calls_) {
        if (call.operation == operation) matching.push_back(call);
    }
    return matching;
}

void InMemorySyncRemote::clearCalls() {
    MutexLock lock(mutex_);
    calls_.clear();
}

// The fault is chosen under the lock but carried out after it, since a mutex held through the wait
// would block every other call to this remote. The call is logged first, so failed and hanging
// calls show in the log too.
Task<void> InMemorySyncRemote::enter(std::string deviceID, Operation operation, std::vector<std::string> ids) {
    std::optional<SyncTransportError> failure;
    bool hang = false;
    {
        MutexLock lock(mutex_);
        calls_.push_back(Call{std::move(deviceID), operation, std::move(ids)});
        if (auto planned = failures_.find(operation); planned != failures_.end()) {
            if (planned->second.callsFirst > 0) {
                --planned->second.callsFirst;
            } else {
                // Copied out before the erase destroys the plan.
                failure = planned->second.error;
                failures_.erase(planned);
            }
        }
        // The planned hang is used up even if this call also fails. The failure is thrown first,
        // so such a call does not hang, and neither does the next.
        hang = hangs_.erase(operation) > 0;
    }
    if (failure) throw *failure;
    if (hang) {
        // Far longer than any time-out; the wait ends when the executor shuts down.
        auto silence = sleepFor(executor_, std::chrono::hours(24 * 365));
        co_await std::move(silence);
    }
}

} // namespace velmora
