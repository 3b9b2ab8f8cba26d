/*
 * Turns changes in the sync status store into audit entries. Subscriptions on the main executor
 * feed three handlers, for the overall state, the item issues and the cache status. Each handler
 * remembers what it last saw and writes only the difference, so a repeated value adds no entry.
 * That memory has no lock here, so the handlers rely on running one at a time on that executor.
 */
#include "app/sync/SyncAuditReporter.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// The first `limit` characters (code points) of a UTF-8 text; never splits one.
std::string auditPrefixCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character, and any other byte starts one. For "aé"
        // (61 C3 A9) and a limit of 1, the cut comes at C3, the start of the second character, and
        // gives "a".
        if ((byte & 0xC0) != 0x80) {
            if (characters == limit) return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

using AuditIssueEntries = std::vector<std::pair<std::string, SyncItemIssue::Reason>>;

// The pointer leads into the given vector and is valid only until that vector changes; null means
// the id is not there.
const SyncItemIssue::Reason* auditFindIssue(const AuditIssueEntries& entries, const std::string& id) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == id; });
    return found == entries.end() ? nullptr : &found->second;
}

} // namespace

SyncAuditReporter::SyncAuditReporter(ConstructionKey, Log log) : log_(std::move(log)) {}

std::shared_ptr<SyncAuditReporter> SyncAuditReporter::create(SyncStatusStore& statusStore, Executor& main, Log log) {
    // A missing sink is replaced here, so the handlers can call log_ without testing it.
    if (!log) {
        Logger("Sync").error("The sync audit reporter was given nowhere to write; its entries go to this log only");
        log = [logger = Logger("Sync")](const std::string& action, Severity, const Details&) {
            logger.notice("Sync audit entry {} not written: no audit log", {pub(action)});
        };
    }
    auto reporter = std::make_shared<SyncAuditReporter>(ConstructionKey{}, std::move(log));
    // Subscribing needs weak_from_this, which works only once a shared pointer owns the object, so
    // it cannot happen in the constructor.
    reporter->subscribe(statusStore, main);
    return reporter;
}

SyncAuditReporter::Log SyncAuditReporter::auditLoggerSink(std::weak_ptr<SecurityAuditLogger> logger) {
    // Holds the audit logger weakly, so this sink does not keep it alive. An entry that comes
    // after the logger is gone leaves only its action name in the ordinary log.
    return [logger = std::move(logger)](const std::string& action, Severity severity, const Details& details) {
        if (auto audit = logger.lock()) {
            audit->logSyncEvent(action, severity, details);
        } else {
            Logger("Sync").error("Sync audit entry {} dropped: the audit log is closed", {pub(action)});
        }
    };
}

std::string_view SyncAuditReporter::reasonCode(SyncItemIssue::Reason::Kind kind) {
    using Kind = SyncItemIssue::Reason::Kind;
    switch (kind) {
    case Kind::oversized:
        return "oversized";
    case Kind::rejectedByTransport:
        return "rejected_by_transport";
    case Kind::inboundApplyFailed:
        return "inbound_apply_failed";
    case Kind::pushFailed:
        return "push_failed";
    case Kind::remoteUnreadable:
        return "remote_unreadable";
    case Kind::undecryptableLocal:
        return "undecryptable_local";
    case Kind::heldBackAfterLongAbsence:
        return "held_back_after_long_absence";
    }
    return "unknown";
}

void SyncAuditReporter::subscribe(SyncStatusStore& statusStore, Executor& main) {
    // The callbacks hold the reporter weakly: a subscription does not extend its life, and a
    // delivery after its end does nothing.
    std::weak_ptr<SyncAuditReporter> weak = weak_from_this();
    // Taken before subscribing, so a delivery that merely repeats the issues already in the store
    // is skipped.
    lastIssues_ = statusStore.itemIssues.get();
    cancellables_.push_back(statusStore.state.subscribe(main, [weak](const SyncStatusStore::State& state) {
        if (auto self = weak.lock()) self->applyState(state);
    }));
    cancellables_.push_back(statusStore.itemIssues.subscribe(main, [weak](const std::vector<SyncItemIssue>& issues) {
        auto self = weak.lock();
        if (!self || issues == self->lastIssues_) return;
        self->lastIssues_ = issues;
        self->applyIssues(issues);
    }));
    cancellables_.push_back(
        statusStore.cacheStatus.subscribe(main, [weak](const std::optional<CloudKitCacheStatus>& status) {
            if (auto self = weak.lock()) self->applyCacheStatus(status);
        }));
}

void SyncAuditReporter::applyState(const SyncStatusStore::State& state) {
    using State = SyncStatusStore::State;
    if (const auto* failed = std::get_if<State::Failed>(&state.value)) {
        // The prefix keeps the two kinds apart: a failure and a halt with the same description
        // have different keys, and going from one to the other writes both.
        transitionToFailure("failed:" + failed->description, "sync.failed", failed->description);
    } else if (const auto* halted = std::get_if<State::Halted>(&state.value)) {
        transitionToFailure("halted:" + halted->description, "sync.halted", halted->description);
    } else if (state.stateCase() == State::Case::synced || state.stateCase() == State::Case::syncedWithSkipped) {
        // Recovery is written only after a recorded failure, so ordinary successful passes add
        // nothing.
        if (activeFailureKey_) {
            activeFailureKey_.reset();
            log_("sync.recovered", Severity::info, {});
        }
    }
    // A back-off, idle, signed-out, locked or syncing state keeps the active
    // failure, so the same failure after it is not written again.
}

void SyncAuditReporter::transitionToFailure(const std::string& key, const std::string& action,
                                            const std::string& detail) {
    // "failed x", a back-off and "failed x" again give one entry. With a synced state in between
    // they give three: failed, recovered, failed.
    if (activeFailureKey_ == key) return;
    activeFailureKey_ = key;
    // The key holds the full description and only the written detail is shortened, so failures
    // that differ beyond the cut still count as different.
    log_(action, Severity::warning, {{"detail", auditPrefixCharacters(detail, maxDetailCharacters)}});
}

void SyncAuditReporter::applyIssues(const std::vector<SyncItemIssue>& issues) {
    AuditIssueEntries current;
    for (const auto& issue : issues) {
        // When an id occurs more than once, its first reason is the one kept.
        if (!auditFindIssue(current, issue.id)) current.emplace_back(issue.id, issue.reason);
    }
    AuditIssueEntries appeared;
    for (const auto& entry : current) {
        const auto* known = auditFindIssue(knownIssues_, entry.first);
        // A known item whose reason changed is written again as an issue, without a cleared entry,
        // since its id is still present.
        if (!known || !(*known == entry.second)) appeared.push_back(entry);
    }
    std::vector<std::string> cleared;
    for (const auto& entry : knownIssues_) {
        if (!auditFindIssue(current, entry.first)) cleared.push_back(entry.first);
    }
    // Replaced only after both differences are worked out, and with the full list: items beyond
    // the cap below count as known and are not written at the next change.
    knownIssues_ = std::move(current);

    for (std::size_t i = 0; i < appeared.size() && i < maxEntriesPerChange; ++i) {
        log_("sync.item_issue", Severity::warning,
             {{"itemId", appeared[i].first}, {"reason", std::string(reasonCode(appeared[i].second.kind))}});
    }
    // If the cap were 2 and 5 issues appeared, two item entries would be followed by one giving
    // appeared 5 and logged 2.
    if (appeared.size() > maxEntriesPerChange) {
        log_("sync.item_issues_truncated", Severity::warning,
             {{"appeared", static_cast<std::int64_t>(appeared.size())},
              {"logged", static_cast<std::int64_t>(maxEntriesPerChange)}});
    }
    for (std::size_t i = 0; i < cleared.size() && i < maxEntriesPerChange; ++i) {
        log_("sync.item_issue_cleared", Severity::info, {{"itemId", cleared[i]}});
    }
    if (cleared.size() > maxEntriesPerChange) {
        log_("sync.item_issues_cleared_truncated", Severity::info,
             {{"cleared", static_cast<std::int64_t>(cleared.size())},
              {"logged", static_cast<std::int64_t>(maxEntriesPerChange)}});
    }
}

void SyncAuditReporter::applyCacheStatus(const std::optional<CloudKitCacheStatus>& status) {
    if (status == knownCacheStatus_) return;
    // The new status is remembered even when it is empty, so the next change is compared with that
    // empty value.
    const auto previous = std::exchange(knownCacheStatus_, status);
    if (!status) return;
    if (const auto* oversized = std::get_if<CloudKitCacheStatus::Oversized>(&status->value)) {
        log_("sync.cache_warning", Severity::warning,
             {{"bytes", oversized->warning.bytes}, {"thresholdBytes", oversized->warning.thresholdBytes}});
    } else if (const auto* unmeasurable = std::get_if<CloudKitCacheStatus::Unmeasurable>(&status->value)) {
        log_("sync.cache_unmeasurable", Severity::warning,
             {{"reason", auditPrefixCharacters(unmeasurable->reason, maxDetailCharacters)}});
    } else if (previous && std::holds_alternative<CloudKitCacheStatus::Oversized>(previous->value)) {
        log_("sync.cache_warning_cleared", Severity::info, {});
    }
}

} // namespace velmora
