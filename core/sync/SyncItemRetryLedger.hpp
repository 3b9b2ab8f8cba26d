#pragma once

#include "core/sync/SyncItemIssue.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora {

// Remembers, per item id and separately for each direction, failures to sync
// one version of an item, so that a failing item is held back for a growing
// delay and, after maxAttempts failures or at once when it can never succeed,
// held back until its version changes. One instance is shared by the
// orchestrator, every engine and the blob store; it lives in memory only.
// Every operation takes the one lock for its own duration and can be called
// from any thread.
class SyncItemRetryLedger {
public:
    struct Entry {
        std::int64_t version{};
        int attempts{};
        std::optional<Date> backoffUntil{};
        bool isPermanent{};
        SyncItemIssue::Reason reason{};
        // Made for a body that did not arrive without a transport reason: held
        // back without an issue while it backs off.
        bool wasUnhydratedWithoutIssue{};

        bool operator==(const Entry&) const = default;
    };

    // What holding back an inbound candidate reports: the reason (none for an
    // entry held back silently) and whether the entry was made for a body that
    // did not arrive.
    struct InboundWithheld {
        std::optional<SyncItemIssue::Reason> reason{};
        bool wasUnhydrated{};

        bool operator==(const InboundWithheld&) const = default;
    };

    using NowSource = std::function<Date()>;

    // maxAttempts below 1 becomes 1; a negative or not-a-number back-off
    // becomes 0. `now` is the ledger's clock; every pass reads its time here.
    SyncItemRetryLedger(int maxAttempts, double baseBackoff, double maxBackoff, NowSource now);

    Date currentTime() const;
    const NowSource& nowSource() const { return now_; }
    int maxAttempts() const { return maxAttempts_; }
    double baseBackoff() const { return baseBackoff_; }
    double maxBackoff() const { return maxBackoff_; }

    // Counts one inbound failure of this version; true when now exhausted.
    bool recordInboundFailure(const std::string& id, std::int64_t version, SyncItemIssue::Reason reason,
                              bool wasUnhydratedWithoutIssue, std::optional<Date> now = std::nullopt);
    // oversized and rejectedByTransport are permanent skips (answer true);
    // other reasons count one outbound failure.
    bool recordOutboundFailure(const std::string& id, std::int64_t version, SyncItemIssue::Reason reason,
                               std::optional<Date> now = std::nullopt);
    void recordPermanentOutboundSkip(const std::string& id, std::int64_t version, SyncItemIssue::Reason reason);
    void clearInbound(const std::string& id);
    void clearOutbound(const std::string& id);

    // Nothing when the candidate may go on. An entry of another version is
    // removed and lets the candidate go on.
    std::optional<InboundWithheld> inboundWithheldOutcome(const std::string& id, std::int64_t version,
                                                          std::optional<Date> now = std::nullopt);
    std::optional<SyncItemIssue::Reason> outboundWithheldReason(const std::string& id, std::int64_t version,
                                                                std::optional<Date> now = std::nullopt);

    // Removes every transient entry, exhausted ones too; permanent ones stay.
    void resetTransientFailures();
    // The earliest back-off end among entries that are not exhausted, even if
    // it lies in the past.
    std::optional<Date> earliestRetryDate() const;

    std::optional<Entry> inboundEntry(const std::string& id) const;
    std::optional<Entry> outboundEntry(const std::string& id) const;

private:
    using Table = std::unordered_map<std::string, Entry>;
    bool countFailure(Table& table, const std::string& id, std::int64_t version, SyncItemIssue::Reason reason,
                      bool wasUnhydratedWithoutIssue, Date now);
    bool isExhausted(const Entry& entry) const;

    mutable Mutex mutex_;
    Table inboundByID_ GUARDED_BY(mutex_);
    Table outboundByID_ GUARDED_BY(mutex_);
    // Set when the ledger is made, then only read.
    int maxAttempts_;
    double baseBackoff_;
    double maxBackoff_;
    NowSource now_;
};

} // namespace velmora
