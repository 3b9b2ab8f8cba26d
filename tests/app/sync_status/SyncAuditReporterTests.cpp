/*
 * Tests publish sync phases, item issues and cache states to a status store and check which audit
 * entries a reporter writes in response. The reporter compares each published value with what it
 * saw before, so entries stand for changes and not for repeated states. The fixture turns each
 * entry into plain text in a shared list, and its helpers run the executor after publishing
 * because the reporter is notified there. The last test covers the equality of cache states and
 * the splitting of lists into chunks.
 */
#include "app/sync/SyncAuditReporter.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct AuditEntry {
    std::string action;
    SecurityAuditEvent::Severity severity{SecurityAuditEvent::Severity::info};
    std::map<std::string, std::string> details;
};

// The default reason is the same on every call, so an issue built twice with only its id compares
// as unchanged.
SyncItemIssue auditIssue(std::string id, SyncItemIssue::Reason reason = SyncItemIssue::Reason::pushFailed("x")) {
    return {std::move(id), std::move(reason)};
}

class SyncAuditReporterTest : public ::testing::Test {
protected:
    // Without running main, the entries would still be missing when the test looks at them.
    void apply(const SyncPhaseEvent& event) {
        store.apply(event, SyncBackend::multipeer);
        main.runUntilIdle();
    }
    void publishIssues(std::vector<SyncItemIssue> issues) {
        store.itemIssues.set(std::move(issues));
        main.runUntilIdle();
    }
    void publishCache(std::optional<CloudKitCacheStatus> status) {
        store.cacheStatus.set(std::move(status));
        main.runUntilIdle();
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& entry : entries) out.push_back(entry.action);
        return out;
    }
    // Empties the list as well, so that the next check sees only what was written after this call.
    std::vector<std::string> takeActions() {
        auto out = actions();
        entries.clear();
        return out;
    }

    ManualClock clock;
    ManualExecutor main{clock};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    SyncStatusStore store{main, clock, *defaults, 500ms, [](const SyncFaultOnset&) {}};
    std::vector<AuditEntry> entries;
    // Declared last because it needs the store, the executor and the entries. It is therefore also
    // destroyed first, before the list its callback writes to.
    std::shared_ptr<SyncAuditReporter> reporter =
        SyncAuditReporter::create(store, main,
                                  [this](const std::string& action, SecurityAuditEvent::Severity severity,
                                         const SyncAuditReporter::Details& details) {
                                      AuditEntry entry{action, severity, {}};
                                      // Values are flattened to text, so numbers are compared as
                                      // strings such as "600".
                                      for (const auto& [key, value] : details) entry.details[key] = value.text();
                                      entries.push_back(std::move(entry));
                                  });
};

// Backing off and syncing between two equal failures do not count as recovery, so four events give
// one entry.
TEST_F(SyncAuditReporterTest, AFailureIsWrittenOnceAcrossABackOffAndRecoveryOnce) {
    apply(SyncPhaseEvent::failed("Server unreachable"));
    apply(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::backingOff(Date(900'000'000))));
    apply(SyncPhaseEvent::syncing());
    apply(SyncPhaseEvent::failed("Server unreachable"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "sync.failed");
    EXPECT_EQ(entries[0].severity, SecurityAuditEvent::Severity::warning);
    EXPECT_EQ(entries[0].details, (std::map<std::string, std::string>{{"detail", "Server unreachable"}}));
    entries.clear();

    // A different text is a new failure even without a recovery in between. Of the two successes
    // after it, only the first ends a failure and is written.
    apply(SyncPhaseEvent::failed("Rejected"));
    apply(SyncPhaseEvent::succeeded({}));
    apply(SyncPhaseEvent::succeeded({}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"sync.failed", "sync.recovered"}));
    EXPECT_EQ(entries[1].severity, SecurityAuditEvent::Severity::info);
    EXPECT_TRUE(entries[1].details.empty());
}

TEST_F(SyncAuditReporterTest, HaltedAfterFailedWithTheSameTextIsANewEntryAndLongTextsAreCut) {
    // 210 characters in all; cutting at 200 keeps the 190 a's and the first 10 b's, which proves
    // that the end is cut off.
    const std::string longText = std::string(190, 'a') + std::string(20, 'b');
    apply(SyncPhaseEvent::failed(longText));
    // The text is the same as before, so the new entry must come from the change from failed to
    // halted.
    apply(SyncPhaseEvent::skipped(SyncPhaseEvent::SkipReason::halted(longText)));
    EXPECT_EQ(actions(), (std::vector<std::string>{"sync.failed", "sync.halted"}));
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.details.at("detail"), longText.substr(0, 200));
    }
}

TEST_F(SyncAuditReporterTest, AReasonChangeIsANewIssueAndNotAClearing) {
    publishIssues({auditIssue("a", SyncItemIssue::Reason::pushFailed("x")), auditIssue("b")});
    EXPECT_EQ(takeActions(), (std::vector<std::string>{"sync.item_issue", "sync.item_issue"}));

    // Only a's reason changes, so one entry is written: none for the unchanged b, and no clearing
    // of a's old reason.
    publishIssues({auditIssue("a", SyncItemIssue::Reason::remoteUnreadable("y")), auditIssue("b")});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "sync.item_issue");
    // The entry carries a code for the kind of reason, not the reason's own text "y".
    EXPECT_EQ(entries[0].details,
              (std::map<std::string, std::string>{{"itemId", "a"}, {"reason", "remote_unreadable"}}));
    entries.clear();

    // With b gone from the list and a unchanged, the only entry is b's clearing, which names the
    // item but gives no reason.
    publishIssues({auditIssue("a", SyncItemIssue::Reason::remoteUnreadable("y"))});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "sync.item_issue_cleared");
    EXPECT_EQ(entries[0].severity, SecurityAuditEvent::Severity::info);
    EXPECT_EQ(entries[0].details, (std::map<std::string, std::string>{{"itemId", "b"}}));
}

TEST_F(SyncAuditReporterTest, MoreThanTwentyFiveIssuesAreTruncatedBothWays) {
    std::vector<SyncItemIssue> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back(auditIssue("item-" + std::to_string(i)));
    publishIssues(thirty);
    // 25 single entries and one summary; the summary gives the full count of 30 beside the 25
    // written.
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries[0].details.at("itemId"), "item-0");
    EXPECT_EQ(entries[24].details.at("itemId"), "item-24");
    EXPECT_EQ(entries[25].action, "sync.item_issues_truncated");
    EXPECT_EQ(entries[25].details, (std::map<std::string, std::string>{{"appeared", "30"}, {"logged", "25"}}));
    entries.clear();

    // All 30 count as cleared, including the five whose appearance was never written one by one,
    // and the same limit applies again.
    publishIssues({});
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries[24].action, "sync.item_issue_cleared");
    EXPECT_EQ(entries[25].action, "sync.item_issues_cleared_truncated");
    EXPECT_EQ(entries[25].details, (std::map<std::string, std::string>{{"cleared", "30"}, {"logged", "25"}}));
}

TEST_F(SyncAuditReporterTest, ReasonCodesOfEveryKind) {
    using Reason = SyncItemIssue::Reason;
    const std::vector<std::pair<Reason, std::string>> cases = {
        {Reason::oversized(10, 5), "oversized"},
        {Reason::rejectedByTransport(5), "rejected_by_transport"},
        {Reason::inboundApplyFailed("d"), "inbound_apply_failed"},
        {Reason::pushFailed("d"), "push_failed"},
        {Reason::remoteUnreadable("d"), "remote_unreadable"},
        {Reason::undecryptableLocal(), "undecryptable_local"},
        {Reason::heldBackAfterLongAbsence(), "held_back_after_long_absence"},
    };
    std::vector<SyncItemIssue> issues;
    for (std::size_t i = 0; i < cases.size(); ++i) issues.push_back(auditIssue(std::to_string(i), cases[i].first));
    publishIssues(issues);
    // Seven issues stay below the limit of 25, so there is no summary entry and entry i belongs to
    // case i.
    ASSERT_EQ(entries.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(entries[i].details.at("reason"), cases[i].second);
    }
}

TEST_F(SyncAuditReporterTest, CacheStatusChanges) {
    const CloudKitCacheWarning warning{600, 500, "/data/cache"};
    publishCache(CloudKitCacheStatus::oversized(warning));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "sync.cache_warning");
    // The cache's path is left out of the entry, although the warning holds it.
    EXPECT_EQ(entries[0].details, (std::map<std::string, std::string>{{"bytes", "600"}, {"thresholdBytes", "500"}}));
    entries.clear();

    // Oversized, then none, then healthy: the clearing needs healthy right after oversized.
    publishCache(std::nullopt);
    publishCache(CloudKitCacheStatus::healthy());
    EXPECT_TRUE(entries.empty());

    // The same warning is written again, because other states came in between.
    publishCache(CloudKitCacheStatus::oversized(warning));
    publishCache(CloudKitCacheStatus::healthy());
    publishCache(CloudKitCacheStatus::unmeasurable(std::string(250, 'r')));
    EXPECT_EQ(actions(), (std::vector<std::string>{"sync.cache_warning", "sync.cache_warning_cleared",
                                                   "sync.cache_unmeasurable"}));
    // The reason of 250 characters is cut to 200, the same limit as for failure texts.
    EXPECT_EQ(entries[2].details.at("reason"), std::string(200, 'r'));
}

TEST_F(SyncAuditReporterTest, ADiscardedReporterWritesNothingMore) {
    // Destroys the reporter while the store lives on, so the event below is still published but
    // nobody writes it down.
    reporter.reset();
    apply(SyncPhaseEvent::failed("down"));
    EXPECT_TRUE(entries.empty());
}

TEST(CloudKitCacheStatusTest, EqualityAndChunks) {
    const CloudKitCacheWarning a{10, 5, "/a"};
    // The path takes part in the comparison, so equal sizes at another location are a different
    // state.
    EXPECT_NE(CloudKitCacheStatus::oversized(a), CloudKitCacheStatus::oversized({10, 5, "/b"}));
    EXPECT_EQ(CloudKitCacheStatus::oversized(a), CloudKitCacheStatus::oversized({10, 5, "/a"}));
    EXPECT_NE(CloudKitCacheStatus::unmeasurable("x"), CloudKitCacheStatus::unmeasurable("y"));
    EXPECT_EQ(CloudKitCacheStatus::healthy(), CloudKitCacheStatus::healthy());

    std::vector<int> records(250);
    for (int i = 0; i < 250; ++i) records[i] = i;
    // 250 records split into 100, 100 and 50; the order is kept, so the second chunk starts at 100
    // and the last ends at 249.
    const auto chunks = chunked(records, 100);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 100u);
    EXPECT_EQ(chunks[1].size(), 100u);
    EXPECT_EQ(chunks[2].size(), 50u);
    EXPECT_EQ(chunks[1].front(), 100);
    EXPECT_EQ(chunks[2].back(), 249);
    // An exact multiple must not leave an empty chunk at the end, and an empty list gives no
    // chunks at all.
    EXPECT_EQ(chunked(std::vector<int>(100, 1), 100).size(), 1u);
    EXPECT_TRUE(chunked(std::vector<int>{}, 100).empty());
    // A chunk size of zero could never use up the records, so it is refused with an exception.
    EXPECT_THROW(chunked(records, 0), std::invalid_argument);
}

} // namespace
} // namespace velmora
