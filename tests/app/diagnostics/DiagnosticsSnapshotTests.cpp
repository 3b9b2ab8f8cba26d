#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "app/diagnostics/DiagnosticsRecipe.hpp"
#include "app/diagnostics/ReportAProblem.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

class DiagnosticsSnapshotLiveTest : public testing::LoadingFixture {
protected:
    DiagnosticsSnapshot::Sources sources() {
        DiagnosticsSnapshot::Sources from;
        from.clips = &manager->history();
        from.storageReview = &parts->storageReview();
        from.sync = &sync;
        from.now = Date::fromTimeIntervalSince1970(1797327000);
        from.osVersion = "12.7.0";
        from.architecture = "x86_64";
        return from;
    }

    std::unique_ptr<UserDefaults> accountDefaults = UserDefaults::makeInMemory();
    SyncStatusStore sync{main, clock, *accountDefaults, 500ms, [](const SyncFaultOnset&) {}};
};

TEST_F(DiagnosticsSnapshotLiveTest, CountsLoadedAndUnloadedClipsAndNamesOnlyTheKindsOfSyncState) {
    storeHistory(503); // the launch loads the newest 500, 3 stay header rows
    sync.itemIssues.set({{"id-1", SyncItemIssue::Reason::oversized(10, 5)},
                         {"id-2", SyncItemIssue::Reason::undecryptableLocal()},
                         {"id-3", SyncItemIssue::Reason::oversized(11, 5)}});
    sync.state.set(SyncStatusStore::State::backingOff(Date(5)));

    auto from = sources();
    from.bootReport = BootReport::evaluate(true, false, true);
    from.tally = {.payloadsReceived = 1};
    const auto snapshot = DiagnosticsSnapshot::live(from);
    EXPECT_EQ(snapshot.historyItemCount, 503);
    EXPECT_EQ(snapshot.syncState, "backingOff");
    EXPECT_EQ(snapshot.syncIssueCount, 3);
    EXPECT_EQ(snapshot.syncIssueReasons, (std::vector<std::string>{"oversized", "undecryptable_local"}));
    EXPECT_EQ(snapshot.bootIntegrity, "signed");
    EXPECT_TRUE(snapshot.bootFaults.empty());
    EXPECT_EQ(snapshot.metricKitCrashes, "0") << "after one payload the counts are numbers";
    EXPECT_EQ(snapshot.captureHealth, "paused") << "capture never started";

    from.bootReport.reset();
    from.tally = {};
    from.savingSwitchOn = false;
    const auto early = DiagnosticsSnapshot::live(from);
    EXPECT_EQ(early.bootIntegrity, "undetermined");
    EXPECT_EQ(early.encryptedDataContainer, "undetermined");
    EXPECT_EQ(early.metricKitCrashes, "unknown");
    EXPECT_TRUE(early.isSavingOff);
    EXPECT_FALSE(early.isMonitoringPaused);
}

// The document goes to support: whatever the history, the sync failures and the
// crash intake hold, none of the user's words, secrets or paths are in it.
TEST_F(DiagnosticsSnapshotLiveTest, TheDocumentCarriesNoClipTextSecretsQueriesOrPaths) {
    const std::string secret = "sk_live_4eC39HqLyjWDarjtT1zdp7dc";
    const std::string home = ProcessInfo::homeDirectory().value_or("/home/someone").string();
    const std::string filePath = home + "/Documents/tax-return-2026.pdf";
    const std::string query = "divorce lawyer";

    std::vector<VelmoraItem> clips;
    VelmoraItem secretClip = fullClip("c-secret", 100);
    secretClip.content = "my key " + secret;
    secretClip.preview.text = secretClip.content;
    clips.push_back(secretClip);
    VelmoraItem fileClip = fullClip("c-file", 101);
    fileClip.content = "file://" + filePath;
    fileClip.preview.text = filePath;
    clips.push_back(fileClip);
    writeHistory(clips);
    useHistory(make(true));
    load();
    ASSERT_EQ(manager->clipboardItems().size(), 2u);

    sync.state.set(SyncStatusStore::State::failed("upload of " + filePath + " failed: " + secret));
    sync.itemIssues.set({{"c-secret", SyncItemIssue::Reason::pushFailed("token " + secret)},
                         {"c-file", SyncItemIssue::Reason::remoteUnreadable(query)}});

    DiagnosticsRecipe recipe;
    recipe.sources = [this] { return sources(); };
    const auto outcome = recipe.buildNow(FileVaultStatus::off);
    const std::string text = outcome.document.encodedForDisplay();
    const auto report = ReportAProblem::buildReport(ReportAProblem::standardPrompt(), outcome.document);

    for (const std::string& planted : {secret, filePath, home, query, std::string("c-secret"), std::string("my key"),
                                       std::string("title of"), std::string("Editor"), std::string("tax-return")}) {
        EXPECT_EQ(text.find(planted), std::string::npos) << planted;
        EXPECT_EQ(report.body.find(planted), std::string::npos) << planted;
    }
    EXPECT_NE(text.find("\"historyItemCount\" : 2"), std::string::npos);
    EXPECT_NE(text.find("\"syncState\" : \"failed\""), std::string::npos);
}

} // namespace
} // namespace velmora
