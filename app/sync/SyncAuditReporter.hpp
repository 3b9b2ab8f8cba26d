#pragma once

#include "app/model/SecurityAuditEvent.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/sync/SyncCacheStatus.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/runtime/Subscription.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;

// Writes sync problems to the security audit log as they start and end: a pass
// failing or halting, recovering, per-item issues appearing, changing their reason
// or clearing, and the cache size warning appearing, clearing or going
// unmeasurable. Each fact is written once, not on every pass: a back-off between
// two identical failures writes nothing new.
//
// Main executor only. Build it with create(); the subscriptions hold it weakly.
class SyncAuditReporter : public std::enable_shared_from_this<SyncAuditReporter> {
public:
    using Severity = SecurityAuditEvent::Severity;
    using Details = SecurityAuditLogger::Details;
    // Where entries go: an action ("sync.failed"), a severity and the details.
    using Log = std::function<void(const std::string& action, Severity severity, const Details& details)>;

    // Entries of one kind written for one change, at most.
    static constexpr std::size_t maxEntriesPerChange = 25;
    // Failure texts and cache reasons are cut to this many characters.
    static constexpr std::size_t maxDetailCharacters = 200;

    // Subscribes, on `main`, to the store's state, item issues and cache status:
    // changes after their current values, repeats of an equal value ignored.
    static std::shared_ptr<SyncAuditReporter> create(SyncStatusStore& statusStore, Executor& main, Log log);

    // The log closure over the program's audit logger (`logSyncEvent`). Entries
    // made after the logger is gone are dropped with a log line.
    static Log auditLoggerSink(std::weak_ptr<SecurityAuditLogger> logger);

    // The reason code written with "sync.item_issue" ("push_failed"…).
    static std::string_view reasonCode(SyncItemIssue::Reason::Kind kind);

private:
    struct ConstructionKey {};

public:
    SyncAuditReporter(ConstructionKey, Log log);

private:
    void subscribe(SyncStatusStore& statusStore, Executor& main);
    void applyState(const SyncStatusStore::State& state);
    void transitionToFailure(const std::string& key, const std::string& action, const std::string& detail);
    void applyIssues(const std::vector<SyncItemIssue>& issues);
    void applyCacheStatus(const std::optional<CloudKitCacheStatus>& status);

    std::vector<Subscription> cancellables_;
    // "failed:" or "halted:" + the text last written; none while healthy.
    std::optional<std::string> activeFailureKey_;
    // The issues already written, in the order they were first seen.
    std::vector<std::pair<std::string, SyncItemIssue::Reason>> knownIssues_;
    Log log_;
    std::optional<CloudKitCacheStatus> knownCacheStatus_;
    std::vector<SyncItemIssue> lastIssues_;
};

} // namespace velmora
