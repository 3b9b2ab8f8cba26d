// The launch's labelling of unfiled clips, against the real executable: a history of unfiled text
// clips is launched twice, and each launch labels a batch of them. Labelling is no edit: every
// stored row keeps its modified date and its sync version, launch after launch, so a relaunch
// sends nothing to the paired computers; the labels themselves are kept. Every step waits for a
// line of the application.

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/SeededTextHistory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>

namespace velmora::testing {
namespace {

constexpr std::int64_t unfiledClips = 150;

class BackfillRelaunchRoadTest : public DesktopProcessTest {
protected:
    struct StoredRow {
        std::optional<Date> modifiedAt;
        std::optional<std::int64_t> syncRevision;
        std::optional<std::string> category;
    };

    std::filesystem::path folder() const { return data.path() / "Velmora"; }

    // The key material the application will find in the session's keyring.
    KeyMaterial keyMaterial() {
        const std::unique_ptr<KeychainManager> keychain = KeychainManager::makeDefault();
        KeyRotationManager keys{*keychain, false, [] { return std::chrono::system_clock::now(); },
                                [](const SecurityAuditEvent&) {}};
        return keys.currentKeyMaterial();
    }

    void seedHistory() { (void)seedTextHistory(folder(), unfiledClips); }

    // Every stored header row, by id, as history.sqlite holds it now.
    std::map<std::string, StoredRow> storedRows() {
        const auto material = keyMaterial();
        const auto open = [&](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::open(blob, material.key, aad);
        };
        std::map<std::string, StoredRow> rows;
        for (const auto& stored : HistoryStore::readClipMetaRows(folder() / "history.sqlite")) {
            const auto row = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                                 stored.meta, stored.id, HistoryStoreEnvelope::metaLabel, open)
                                 .row;
            rows[stored.id] = StoredRow{row.contentModifiedAt, row.syncRevision, row.category};
        }
        return rows;
    }

    // Launches, waits for the launch's labelling and quits; how many clips it labelled.
    std::optional<int> launchAndLabel() {
        startOnDesktop();
        if (HasFatalFailure()) return std::nullopt;
        const std::string line = "Backfill labelled ";
        if (!app->waitForLine(line, 120s)) {
            ADD_FAILURE() << "no labelling\n" << app->output();
            return std::nullopt;
        }
        std::smatch match;
        const std::string output = app->output();
        if (!std::regex_search(output, match, std::regex("Backfill labelled ([0-9]+) clips"))) return std::nullopt;
        EXPECT_TRUE(quit(*app)) << app->output();
        return std::stoi(match[1].str());
    }
};

TEST_F(BackfillRelaunchRoadTest, TwoLaunchesLabelClipsWithoutMakingAnyOfThemNewer) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(seedHistory());
    const auto seeded = storedRows();
    ASSERT_EQ(seeded.size(), static_cast<std::size_t>(unfiledClips));

    int labelled = 0;
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const std::optional<int> batch = launchAndLabel();
        ASSERT_TRUE(batch.has_value());
        labelled += *batch;
        const auto now = storedRows();
        ASSERT_EQ(now.size(), seeded.size());
        int withLabel = 0;
        for (const auto& [id, row] : now) {
            const StoredRow& before = seeded.at(id);
            EXPECT_EQ(row.modifiedAt, before.modifiedAt) << id << " was made newer";
            EXPECT_EQ(row.syncRevision, before.syncRevision) << id << " has a new sync version";
            if (row.category) ++withLabel;
        }
        EXPECT_EQ(withLabel, labelled) << "the labels are kept";
    }
    EXPECT_GT(labelled, 0) << "the launches labelled nothing, so nothing was shown";
}

} // namespace
} // namespace velmora::testing
