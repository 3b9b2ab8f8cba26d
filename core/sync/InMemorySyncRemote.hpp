#pragma once

#include "core/sync/SyncBlob.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A sync server kept in memory, for tests and the self test: the records of
// every device that syncs through it, a log of every call made to it, and
// faults to inject (a call that fails, a call that never answers, bodies that
// do not arrive, a size limit).
class InMemorySyncRemote {
public:
    enum class Operation { push, pull, pullPage, deleteIDs, ping, hydrate, acknowledge, relay };

    struct Call {
        std::string deviceID{};
        Operation operation{Operation::pull};
        std::vector<std::string> ids{};

        bool operator==(const Call&) const = default;
    };

    // `executor` times the calls told to hang: they wait on it until it shuts down.
    explicit InMemorySyncRemote(Executor& executor);

    std::vector<SyncBlob> records() const;
    std::optional<SyncBlob> record(const std::string& id) const;
    void put(SyncBlob blob);
    void erase(const std::string& id);

    void setTombstoneHorizon(std::optional<Date> horizon);
    std::optional<Date> tombstoneHorizon() const;
    // A coming call of this operation (from any device) throws `error`: the
    // next one, or the one after `callsFirst` calls that go through.
    void failNext(Operation operation, SyncTransportError error, int callsFirst = 0);
    // The next call of this operation never answers.
    void hangNext(Operation operation);
    // Bodies of these ids are left out of hydrate answers; with a reason, the
    // transport reports each as an item issue with it.
    void withholdBodies(std::set<std::string> ids, std::optional<SyncItemIssue::Reason> reason = std::nullopt);
    std::set<std::string> withheldBodies() const;
    std::optional<SyncItemIssue::Reason> withheldReason() const;
    // Pushed records whose ciphertext is larger are refused.
    void setMaxBlobBytes(std::optional<std::int64_t> limit);
    std::optional<std::int64_t> maxBlobBytes() const;

    std::vector<Call> calls() const;
    std::vector<Call> calls(Operation operation) const;
    void clearCalls();

    // Logs the call, then fails or hangs it when told to.
    Task<void> enter(std::string deviceID, Operation operation, std::vector<std::string> ids);

private:
    Executor& executor_;
    mutable Mutex mutex_;
    std::map<std::string, SyncBlob> records_ GUARDED_BY(mutex_);
    std::optional<Date> horizon_ GUARDED_BY(mutex_);
    struct PlannedFailure {
        int callsFirst{};
        SyncTransportError error;
    };
    std::map<Operation, PlannedFailure> failures_ GUARDED_BY(mutex_);
    std::set<Operation> hangs_ GUARDED_BY(mutex_);
    std::set<std::string> withheld_ GUARDED_BY(mutex_);
    std::optional<SyncItemIssue::Reason> withheldReason_ GUARDED_BY(mutex_);
    std::optional<std::int64_t> maxBlobBytes_ GUARDED_BY(mutex_);
    std::vector<Call> calls_ GUARDED_BY(mutex_);
};

} // namespace velmora
