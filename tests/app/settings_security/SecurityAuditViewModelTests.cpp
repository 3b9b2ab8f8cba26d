/*
 * Runs the audit log viewer's model over a real logger with signed files on disk, checking
 * loading, paging, the integrity check and export. Tests usually plant a log first and then make a
 * viewer, since planting replaces the logger that a viewer is given. Work moves between three
 * places: the main executor, the logger's own queue, and a background executor that decodes pages.
 * The helpers pump the two manual executors until the viewer reports that it is done. The policy
 * and the evaluator's scripted answers may be changed during a test to steer the export's
 * authorisation.
 */
#include "app/audit/AuditTestSupport.hpp"
#include "app/security_auth/SecurityAuthTestSupport.hpp"

#include "app/security/auth/SecurityManager.hpp"
#include "app/security/auth/AuditExportAuthorizer.hpp"
#include "app/settings/SecurityAuditViewModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace velmora::testing {
namespace {

// The viewer over a real logger: its files, its keyring and its export authorisation, which asks
// the security manager for a fresh device-owner check where the policy wants one.
class AuditViewerTest : public AuditLogTest {
protected:
    // The order matters: the authoriser needs the security manager, and the logger is made last
    // because it is handed the authoriser.
    void SetUp() override {
        security = std::make_shared<SecurityManager>(SecurityManager::Environment{
            main, main, clock, center, *defaults, evaluator, audit, nullptr, nullptr, true});
        // The authoriser holds the manager weakly, so it does not keep it alive. If the manager is
        // gone, the check returns false, which counts as a refusal.
        std::weak_ptr<SecurityManager> weakSecurity = security;
        // The first two operations read the fixture's policy when they are called, so a change in
        // mid-test takes effect at the next export. A policy that is not enabled permits export
        // and asks for no check, whatever its other fields say; the fresh check runs only when the
        // policy is enabled and requires it.
        exportAuthorizer = std::make_shared<AuditExportAuthorizer>(AuditExportAuthorizer::Operations{
            [this]() -> Task<bool> { co_return !policy.isEnabled || policy.allowAuditExport; },
            [this]() -> Task<bool> { co_return policy.isEnabled && policy.requireBiometricForExport; },
            [weakSecurity]() -> Task<bool> {
                // The locked pointer lives in the coroutine's frame, so the manager stays alive
                // until the owner's answer arrives.
                auto owner = weakSecurity.lock();
                if (!owner) co_return false;
                Task<bool> check = owner->authenticateFresh(AuthBoundary::exportAuditLog);
                co_return co_await std::move(check);
            },
            [this](const std::string& reason, const std::string&) { denials.push_back(reason); }});
        logger = makeViewerLogger();
    }

    // Makes a logger over the same folder and the same stored keys as the one before, like a
    // restart of the program. It replaces the keychain object that an earlier logger was given, so
    // plantLog lets go of that logger first.
    std::shared_ptr<SecurityAuditLogger> makeViewerLogger() {
        keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                     SecureEnclaveBackend::system(), false, std::nullopt, true,
                                                     [this] { return clock.wallNow(); });
        auto made = SecurityAuditLogger::create(
            {folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main, clock, exportAuthorizer, "UTC"});
        // Its signing key is read (or made) on the audit queue.
        made->flushPendingWrites();
        return made;
    }

    // Writes `count` signed entries into today's file without the logger (one second apart, the
    // newest one second before the clock's now) and starts a logger over them. `change` may
    // rewrite an entry's text before it is signed.
    void plantLog(int count, const std::function<void(int, std::string&)>& change = {}) {
        // The key is read from the store so that the planted lines verify under the key the next
        // logger will use. The old logger is then flushed and dropped before its file is removed,
        // so none of its writes can land in the new one.
        const Bytes key = signingKey();
        logger->flushPendingWrites();
        logger.reset();
        std::filesystem::remove(dayFile());
        IndependentChain chain(key);
        std::string text;
        // The 420 bytes per entry are an estimate for reserving memory. A wrong one costs a
        // reallocation at most and does not change the text.
        text.reserve(static_cast<std::size_t>(count) * 420);
        const Date now = Date::fromTimePoint(clock.wallNow());
        for (int index = 0; index < count; ++index) {
            // With a count of 1,200, entry 0 is stamped 1,200 seconds before now and entry 1,199
            // one second before. The file is thus in time order.
            const Date at = now.addingTimeInterval(-static_cast<double>(count - index));
            std::string entry = SecurityAuditLogger::createStructuredLogEntry(
                sampleEvent(at, {{"index", std::to_string(index)}, {"action", "copy"}}));
            // The change comes before chain.line signs the text, so an altered entry still passes
            // the integrity check. Altering it after signing would break the chain instead.
            if (change) change(index, entry);
            text += chain.line(entry);
        }
        writeText(dayFile(), text);
        // The stored tip must describe the end of the chain just written. Both are in place before
        // the new logger starts and reads them.
        putStored(SecurityAuditLogger::tipAccount, chain.tipJSON());
        logger = makeViewerLogger();
    }

    // Gives the viewer the current logger and a reader for the policy, not a copy of it. Call it
    // after plantLog, or the viewer would hold on to the logger that was replaced.
    std::unique_ptr<SecurityAuditViewModel> makeViewer() {
        SecurityAuditViewModel::Environment environment;
        environment.main = &main;
        environment.clock = &clock;
        environment.logger = logger;
        environment.exportPolicy = [this] { return policy; };
        environment.background = &pages;
        auto viewer = std::make_unique<SecurityAuditViewModel>(environment);
        viewer->setChanged([this] { ++changes; });
        return viewer;
    }

    // Runs main until `done` holds; the logger's work runs on its own queue meanwhile.
    template <typename Predicate>
    void pumpUntil(Predicate done) {
        // A safety net, not a speed check: a large log under the thread sanitiser on a loaded machine takes long.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Main runs both before and after the background executor: first to hand it work, then to
        // take in the results. The one-millisecond sleep leaves time for the logger's queue, which
        // runs on its own.
        while (!done()) {
            main.runUntilIdle();
            pages.runUntilIdle();
            main.runUntilIdle();
            if (done()) break;
            // On a timeout this assertion leaves pumpUntil only. The calling test records the
            // failure but goes on to its next statement.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Waits for both the load and the chain check, because one can fail or finish without the
    // other.
    void settle(SecurityAuditViewModel& viewer) {
        pumpUntil([&] {
            return !viewer.isLoading() && viewer.chainState() != SecurityAuditViewModel::ChainState::checking;
        });
    }
    // Asks for page after page until the range is read to its end.
    void readToTheEnd(SecurityAuditViewModel& viewer) {
        // The message is remembered instead of being required to be empty, because a failed reload
        // may already have left one. Paging must not change it.
        const auto message = viewer.errorMessage();
        while (viewer.hasMoreEvents()) {
            const std::size_t before = viewer.eventCount();
            // Each request must start at once and end with a full page as long as more remain. The
            // last page may be shorter: 1,200 entries with pages of 500 come as 500, 500 and 200.
            viewer.fetchMoreEvents();
            ASSERT_TRUE(viewer.isFetchingMoreEvents());
            pumpUntil([&] { return !viewer.isFetchingMoreEvents(); });
            ASSERT_EQ(viewer.errorMessage(), message) << "a page reads without a failure";
            if (viewer.hasMoreEvents()) {
                ASSERT_EQ(viewer.eventCount(), before + SecurityAuditViewModel::pageSize) << "a full page";
            }
        }
    }
    // The "index" detail of every event shown, in order.
    static std::vector<int> shownIndices(const SecurityAuditViewModel& viewer) {
        // Works for planted entries, which all carry an "index" detail; at throws for an event
        // without one.
        std::vector<int> indices;
        for (std::size_t row = 0; row < viewer.eventCount(); ++row) {
            indices.push_back(std::stoi(viewer.event(row).details.at("index")));
        }
        return indices;
    }
    // Builds the expected numbers from first to last, both included, leaving out the listed ones.
    // span(0, 501, {3, 499}) has 502 - 2 = 500 numbers, exactly one page.
    static std::vector<int> span(int first, int last, std::initializer_list<int> without = {}) {
        std::vector<int> indices;
        for (int index = first; index <= last; ++index) {
            if (std::find(without.begin(), without.end(), index) == without.end()) indices.push_back(index);
        }
        return indices;
    }

    std::vector<std::filesystem::path> exports() const {
        std::vector<std::filesystem::path> files;
        // The folder may not exist when nothing has been exported, and directory_iterator would
        // throw on a missing folder. That case counts as no files.
        if (!std::filesystem::exists(folder / "Exports")) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Exports")) files.push_back(entry.path());
        return files;
    }

    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Plays the device owner: it gives the answers a test scripts and records the reason text of
    // each prompt.
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
    std::shared_ptr<SecurityManager> security;
    std::shared_ptr<AuditExportAuthorizer> exportAuthorizer;
    // The authoriser and the viewers both read this at the time of use, so assigning it is all a
    // test needs to do to change the policy.
    AdminAuditExportPolicy policy;
    std::vector<std::string> denials;
    int changes = 0;
    // Decodes the pages after the first; run by pumpUntil.
    ManualExecutor pages{clock};
};

TEST_F(AuditViewerTest, OpensOnALargeLogAndFindsItsChainIntact) {
    plantLog(50'000);
    auto viewer = makeViewer();
    viewer->appeared();
    // Nothing has been pumped yet, so these checks see the state that appeared sets by itself:
    // loading, with the verifying text shown.
    EXPECT_TRUE(viewer->isLoading());
    EXPECT_EQ(viewer->chainStatusText(), std::string(SecurityAuditViewModel::verifyingText));
    settle(*viewer);
    ASSERT_FALSE(viewer->errorMessage().has_value()) << *viewer->errorMessage();
    ASSERT_EQ(viewer->eventCount(), SecurityAuditViewModel::pageSize) << "the first page only";
    EXPECT_TRUE(viewer->hasMoreEvents());
    EXPECT_EQ(viewer->row(0).heading, "dataAccess \u2022 info");
    EXPECT_EQ(viewer->row(0).details, "action: copy \u2022 index: 0") << "entries sorted as whole texts";
    readToTheEnd(*viewer);
    ASSERT_EQ(viewer->eventCount(), 50'000U);
    EXPECT_EQ(shownIndices(*viewer), span(0, 49'999)) << "oldest first, page after page, none twice";
    EXPECT_EQ(viewer->row(49'999).details, "action: copy \u2022 index: 49999");
    // At the end of the list a further request must do nothing, or a view that keeps asking while
    // it is scrolled to the bottom would never come to rest.
    viewer->fetchMoreEvents();
    EXPECT_FALSE(viewer->isFetchingMoreEvents()) << "nothing more to read";
    EXPECT_EQ(viewer->chainState(), SecurityAuditViewModel::ChainState::intact);
    std::int64_t entries = 0;
    // The two reports add up to exactly the planted number, so the inventory check contributes no
    // entries of its own.
    for (const auto& report : viewer->chainReports()) entries += report.totalEntries;
    EXPECT_EQ(entries, 50'000);
    EXPECT_EQ(viewer->chainStatusText(), "Integrity check passed for 2 checks") << "the day file and the inventory";
}

TEST_F(AuditViewerTest, ATamperedEntryShowsTheChainBrokenAndWhere) {
    plantLog(2'000);
    // Any write still queued must be on disk before the file is read and rewritten, or it could be
    // lost or land after the edit.
    logger->flushPendingWrites();
    auto lines = splitLines(readText(dayFile()));
    ASSERT_GE(lines.size(), 1'000U);
    const auto at = lines[999].find("\"action\":\"copy\"");
    ASSERT_NE(at, std::string::npos);
    lines[999].replace(at, 15, "\"action\":\"COPY\"");
    writeText(dayFile(), joinLines(lines));

    auto viewer = makeViewer();
    viewer->appeared();
    settle(*viewer);
    EXPECT_EQ(viewer->chainState(), SecurityAuditViewModel::ChainState::broken);
    const std::string status = viewer->chainStatusText().value_or("");
    // rfind with position 0 finds a match at the very start or nowhere, so this tests that the
    // status begins with the headline.
    EXPECT_EQ(status.rfind(SecurityAuditViewModel::brokenChainHeadline, 0), 0U) << status;
    EXPECT_NE(status.find("Integrity issues detected in 1 of 2 checks"), std::string::npos) << status;
    bool named = false;
    for (const auto& report : viewer->chainReports()) {
        for (const auto& finding : report.errors) named = named || finding.find("line 1000") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the report says which entry failed";
    readToTheEnd(*viewer);
    EXPECT_EQ(viewer->eventCount(), 2'000U) << "the entries are still listed";
}

TEST_F(AuditViewerTest, ReversedRangeFailsAndKeepsTheList) {
    plantLog(10);
    auto viewer = makeViewer();
    viewer->appeared();
    settle(*viewer);
    ASSERT_EQ(viewer->eventCount(), 10U);
    // The start is now one hour after the end. The load must fail with a message and leave the ten
    // events of the earlier load in place.
    viewer->setStartDate(viewer->endDate().addingTimeInterval(3600));
    viewer->load();
    settle(*viewer);
    EXPECT_EQ(viewer->errorMessage(), "Invalid date range for audit export");
    EXPECT_EQ(viewer->eventCount(), 10U);
}

TEST_F(AuditViewerTest, EntriesThatDoNotDecodeAreLeftOutAndTheirPageFilledFromTheNext) {
    // Signed entries a reader cannot make an event of (as a later version might write them): one
    // early on the first page, one at its end and one on the second page.
    plantLog(1'200, [](int index, std::string& entry) {
        // The searched text must be present in the entry: if find returned npos, replace would
        // throw.
        const auto replace = [&](const std::string& from, const std::string& to) {
            entry.replace(entry.find(from), from.size(), to);
        };
        // Three ways to fail decoding: a type name the reader does not know, text that is no
        // longer valid JSON, and a number where the severity should be a name.
        if (index == 3) replace("\"dataAccess\"", "\"clipboardPeek\"");
        if (index == 499) replace("\"type\"", "{\"type\"");
        if (index == 700) replace("\"severity\":\"info\"", "\"severity\":7");
    });
    auto viewer = makeViewer();
    viewer->appeared();
    settle(*viewer);
    ASSERT_FALSE(viewer->errorMessage().has_value()) << *viewer->errorMessage();
    // To show 500 events the viewer has to read 502 entries, 0 to 501, because 3 and 499 give
    // none. Without the refill the first page would hold 498.
    EXPECT_EQ(shownIndices(*viewer), span(0, 501, {3, 499})) << "a full first page of events that decode";
    for (std::size_t row = 0; row < viewer->eventCount(); ++row) {
        ASSERT_EQ(viewer->row(row).heading, "dataAccess \u2022 info") << row;
    }
    readToTheEnd(*viewer);
    EXPECT_EQ(shownIndices(*viewer), span(0, 1'199, {3, 499, 700}));
    EXPECT_EQ(viewer->chainState(), SecurityAuditViewModel::ChainState::intact) << "the entries are signed as written";
}

TEST_F(AuditViewerTest, TheRangeSelectsItsEntriesBothEndsIncludedAcrossPages) {
    plantLog(1'200);
    auto viewer = makeViewer();
    const Date now = Date::fromTimePoint(clock.wallNow());
    // Entry n is stamped 1,200 - n seconds before now.
    viewer->setStartDate(now.addingTimeInterval(-900));
    viewer->setEndDate(now.addingTimeInterval(-300));
    viewer->load();
    settle(*viewer);
    // Entry 300 lies exactly on the start, 1,200 - 300 = 900 seconds back, and entry 900 exactly
    // on the end. That makes 601 entries: the first page stops at 799 and the second brings the
    // other 101.
    EXPECT_EQ(shownIndices(*viewer), span(300, 799));
    readToTheEnd(*viewer);
    EXPECT_EQ(shownIndices(*viewer), span(300, 900));

    // An empty range: no events and no message.
    viewer->setStartDate(now.addingTimeInterval(10));
    viewer->setEndDate(now.addingTimeInterval(20));
    viewer->load();
    settle(*viewer);
    EXPECT_EQ(viewer->eventCount(), 0U);
    EXPECT_FALSE(viewer->hasMoreEvents());
    EXPECT_FALSE(viewer->errorMessage().has_value());
}

TEST_F(AuditViewerTest, APageAskedForBeforeANewLoadLandedIsDropped) {
    plantLog(1'200);
    auto viewer = makeViewer();
    viewer->load();
    settle(*viewer);
    ASSERT_TRUE(viewer->hasMoreEvents());
    const Date now = Date::fromTimePoint(clock.wallNow());
    // A start 100 seconds back selects the entries from 1,100 on. The old list would continue with
    // entry 500, so a stray page would be easy to see.
    viewer->setStartDate(now.addingTimeInterval(-100));
    viewer->load();
    // The new load runs until only main is left to take it in: the files read on the audit
    // queue, then inflated, indexed and the first page decoded on the background executor.
    main.runUntilIdle();
    // These steps replace settle, which would also take in the new load. Stopping with the result
    // ready but not yet delivered is the moment the test needs, and isLoading confirms it.
    logger->flushPendingWrites();
    main.runUntilIdle();
    pages.runUntilIdle();
    ASSERT_TRUE(viewer->isLoading());
    // Then the list asks for the next page of the events still shown.
    viewer->fetchMoreEvents();
    ASSERT_TRUE(viewer->isFetchingMoreEvents());
    // Waits until the new load has landed and the old page has been decoded. The last run of main
    // then delivers anything left of that page, which must be dropped because it belongs to the
    // replaced list.
    pumpUntil([&] { return !viewer->isLoading() && pages.pendingCount() == 0; });
    main.runUntilIdle();
    EXPECT_EQ(shownIndices(*viewer), span(1'100, 1'199)) << "the new range only, nothing of the old one appended";
    EXPECT_FALSE(viewer->hasMoreEvents());
    EXPECT_FALSE(viewer->isFetchingMoreEvents());
}

TEST_F(AuditViewerTest, AFileThatCannotBeInflatedFailsTheLoadAndTheEarlierListStaysPageable) {
    plantLog(1'200);
    auto viewer = makeViewer();
    viewer->appeared();
    settle(*viewer);
    ASSERT_EQ(viewer->eventCount(), SecurityAuditViewModel::pageSize);
    const std::string damaged = "audit_2025-02-28_1740700000.log.gz";
    // The file has the name of a compressed log but plain text inside, so the load fails when it
    // tries to inflate it.
    writeText(folder / "AuditLogs" / damaged, "this is no deflate stream");
    viewer->load();
    settle(*viewer);
    EXPECT_EQ(viewer->errorMessage(), "Audit export failed: Failed to decompress " + damaged);
    EXPECT_EQ(viewer->eventCount(), SecurityAuditViewModel::pageSize) << "the earlier events stay";
    // The failed load must not have replaced what the earlier one prepared for paging. The error
    // message is still set here, which readToTheEnd allows as long as it does not change.
    readToTheEnd(*viewer);
    EXPECT_EQ(shownIndices(*viewer), span(0, 1'199)) << "and can still be read to their end";

    // Opened afresh over the damaged folder: the load fails and the chain check still runs.
    auto reopened = makeViewer();
    reopened->appeared();
    settle(*reopened);
    // This viewer has no earlier list to fall back on, so it shows no events. The chain check ends
    // separately and reports the damaged folder as broken.
    EXPECT_EQ(reopened->errorMessage(), "Audit export failed: Failed to decompress " + damaged);
    EXPECT_EQ(reopened->eventCount(), 0U);
    EXPECT_EQ(reopened->chainState(), SecurityAuditViewModel::ChainState::broken);
}

TEST_F(AuditViewerTest, ExportAsksTheOwnerAfreshEvenRightAfterAReveal) {
    plantLog(20);
    // In order: the policy is enabled, export is allowed, and export needs a fresh check by the
    // device owner.
    policy = {true, true, true};
    // A reveal a moment ago succeeded: its success must not count for the export.
    evaluator->answers = {true};
    ASSERT_TRUE(runOn(main, security->authenticateForReveal(AuthBoundary::revealSecret)));
    auto viewer = makeViewer();
    ASSERT_TRUE(viewer->canExport());

    // The next prompt is answered with a cancel. Had the reveal's success been reused there would
    // be no prompt, and the export would go through.
    evaluator->answers = {DeviceOwnerCheckOutcome::userCancel};
    viewer->exportLogs();
    settle(*viewer);
    EXPECT_EQ(viewer->errorMessage(), "Audit export failed: Authentication required to export audit logs.");
    EXPECT_FALSE(viewer->exportURL().has_value());
    EXPECT_TRUE(exports().empty()) << "no file is written without the owner's check";
    EXPECT_EQ(evaluator->reasons.back(), "Export audit logs");

    evaluator->answers = {true};
    viewer->exportLogs();
    settle(*viewer);
    ASSERT_FALSE(viewer->errorMessage().has_value()) << *viewer->errorMessage();
    ASSERT_TRUE(viewer->exportURL().has_value());
    EXPECT_TRUE(std::filesystem::exists(*viewer->exportURL()));
    EXPECT_EQ(viewer->exportedText(), "Exported: " + viewer->exportURL()->filename().string());
    // One prompt for the reveal and one for each export attempt; a smaller number would mean that
    // an earlier answer was reused.
    EXPECT_EQ(evaluator->reasons.size(), 3U) << "the reveal, the refused export and this one";
    EXPECT_EQ(viewer->exportIntegritySummary(), "Integrity check passed for 2 checks");
    // The twenty planted entries and the export's own record, written before the check.
    EXPECT_EQ(viewer->integrityCountsLine(), "2/2 log files valid \u2022 21 total entries");
    // The refused attempt reported one denial, and the export that succeeded added none.
    EXPECT_EQ(denials, (std::vector<std::string>{"biometric_auth_error"}));
}

TEST_F(AuditViewerTest, ThePolicyDisablesExportButNotLoading) {
    plantLog(5);
    struct Case {
        AdminAuditExportPolicy policy;
        bool disabled;
    };
    // The fields are enabled, export allowed and check required. In the first case export is not
    // allowed, but the policy is not enabled, so that has no effect. Only the third case, enabled
    // without permission, disables export.
    const Case cases[] = {{{false, false, false}, false}, {{true, true, false}, false}, {{true, false, false}, true}};
    auto viewer = makeViewer();
    for (const auto& c : cases) {
        policy = c.policy;
        EXPECT_EQ(viewer->exportDisabledByPolicy(), c.disabled);
        EXPECT_EQ(viewer->canExport(), !c.disabled);
        EXPECT_TRUE(viewer->canLoad());
    }
    // A policy that changed after the last redraw: the authorisation refuses.
    viewer->exportLogs();
    // The policy still holds the loop's last case. The refusal comes from the authoriser, so the
    // policy is enforced even if a button was left enabled.
    settle(*viewer);
    EXPECT_EQ(viewer->errorMessage(), "Audit export failed: Audit export is disabled by admin policy.");
    EXPECT_TRUE(exports().empty());
}

TEST_F(AuditViewerTest, CSVExportWithTheTogglesOffRunsNoCheckAndAFailureKeepsTheEarlierFile) {
    plantLog(5);
    auto viewer = makeViewer();
    viewer->setExportFormat(AuditExportFormat::csv);
    viewer->setIncludeIntegrityReport(false);
    viewer->setValidateSignatures(false);
    viewer->exportLogs();
    settle(*viewer);
    ASSERT_TRUE(viewer->exportURL().has_value());
    EXPECT_EQ(viewer->exportURL()->extension(), ".csv");
    // With both toggles off there must be no summary at all, rather than one that claims a passed
    // check over nothing.
    EXPECT_FALSE(viewer->exportIntegritySummary().has_value());
    EXPECT_TRUE(viewer->integrityReports().empty());
    const auto earlier = *viewer->exportURL();

    // Enabled without permission to export, so the next attempt fails. The earlier URL was copied
    // beforehand to compare with what the viewer shows afterwards.
    policy = {true, false, false};
    viewer->exportLogs();
    settle(*viewer);
    EXPECT_TRUE(viewer->errorMessage().has_value());
    EXPECT_EQ(viewer->exportURL(), earlier) << "a failed export leaves the earlier row";

    // A format the viewer does not offer is ignored and leaves the current choice as it was.
    viewer->setExportFormat(AuditExportFormat::complianceReport);
    EXPECT_EQ(viewer->exportFormat(), AuditExportFormat::csv) << "the viewer offers JSON and CSV only";
}

TEST(AuditViewerTexts, SummariesAndDetailLines) {
    auto report = [](bool valid, std::int64_t entries) {
        AuditIntegrityReport made;
        made.isValid = valid;
        made.totalEntries = entries;
        return made;
    };
    // No reports count as passed. Otherwise one invalid report turns the whole summary, and the
    // numbers count reports, not entries: 1 of 3, although the entries add up to 3 as well.
    EXPECT_EQ(SecurityAuditViewModel::integritySummary({}), "Integrity check passed for 0 checks");
    EXPECT_EQ(SecurityAuditViewModel::integritySummary({report(true, 1), report(false, 2), report(true, 0)}),
              "Integrity issues detected in 1 of 3 checks");
    SecurityAuditEvent event;
    EXPECT_EQ(SecurityAuditViewModel::detailsLineOf(event), "");
    // The details are listed by key, not in the order given: b is written first here but a comes
    // out first. An event without details gives an empty line.
    event.details = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(SecurityAuditViewModel::detailsLineOf(event), "a: 1 \u2022 b: 2");
}

TEST(AuditViewerWithoutLogger, SaysTheLogIsNotAvailable) {
    ManualClock clock;
    ManualExecutor main{clock};
    // Only the main executor and the clock are given. The viewer must still open, say why it has
    // nothing to show and mark the chain as unavailable, not as broken or intact.
    SecurityAuditViewModel viewer({&main, &clock, nullptr, nullptr, nullptr});
    viewer.appeared();
    main.runUntilIdle();
    EXPECT_EQ(viewer.errorMessage(), "The audit log isn't available in this build.");
    EXPECT_EQ(viewer.chainState(), SecurityAuditViewModel::ChainState::unavailable);
    EXPECT_FALSE(viewer.canExport()) << "no policy reader: export is not allowed";
}

} // namespace
} // namespace velmora::testing
