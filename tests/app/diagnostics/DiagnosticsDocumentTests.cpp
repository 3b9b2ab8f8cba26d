#include "app/diagnostics/DiagnosticsDocument.hpp"
#include "app/diagnostics/DiagnosticsRecipe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

const std::filesystem::path golden = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/app/diagnostics/golden";

std::string goldenText(const char* name) {
    std::ifstream file(golden / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// 15 December 2026, 09:30:00 UTC, with a fraction the text drops.
const Date december15 = Date::fromTimeIntervalSince1970(1797327000.25);

DiagnosticsCrashEntry crashAt(double unixSeconds, std::string version) {
    DiagnosticsCrashEntry entry;
    entry.receivedAt = Date::fromTimeIntervalSince1970(unixSeconds);
    entry.applicationVersion = std::move(version);
    return entry;
}

DiagnosticsSnapshot fullSnapshot() {
    DiagnosticsSnapshot s;
    s.generatedAt = december15;
    s.appVersion = "2.4";
    s.buildNumber = "512";
    s.osVersion = "12.7.0";
    s.architecture = "x86_64";
    s.bootIntegrity = "testHarness";
    s.encryptedDataContainer = "missing";
    s.bootFaults = {"testHarnessKeychain", "encryptedDataContainerMissing"};
    s.captureHealth = "dropping";
    s.isSavingOff = true;
    s.historyItemCount = 1020;
    s.orphanedPayloadCount = 2;
    s.orphanedPayloadBytes = 5'000'000'000;
    s.oversizedItemCount = 1;
    s.oversizedItemBytes = 73'400'320;
    s.fileVault = "on";
    s.syncState = "failed";
    s.syncIssueCount = 3;
    s.syncIssueReasons = {"oversized", "undecryptable_local"};
    s.metricKitPayloadsReceived = 4;
    s.metricKitCrashes = "2";
    s.metricKitHangs = "0";
    s.metricKitCPUExceptions = "1";
    s.metricKitDiskWriteExceptions = "0";
    s.retainedCrashReportCount = 2;
    s.latestRetainedCrashAt = Date::fromTimeIntervalSince1970(1797300000);
    return s;
}

TEST(DiagnosticsDocumentTest, TextMatchesTheGoldenFilesByteForByte) {
    auto withCrashes = fullSnapshot();
    auto older = crashAt(1797200000, "2.3");
    older.signal = 11;
    older.exceptionType = 1;
    older.exceptionCode = 0;
    older.callStack = R"({"callStackPerThread":true,"callStacks":[{"callStackRootFrames":[{"address":10,"binaryName":"velmora/bin","binaryUUID":"U","offsetIntoBinaryTextSegment":5,"sampleCount":1}],"threadAttributed":true}]})";
    auto newer = crashAt(1797300000, "2.4");
    newer.signal = 6;
    newer.isCallStackTruncated = true;
    newer.callStack = "{\"callStackPerThread\":true,\"callStacks\":[{\"callStackRootFrames\":[{\"address\":20,\"binaryName\":\"Ünïcode\\ttab";
    const auto document = DiagnosticsDocument::make(withCrashes, {newer, older});
    EXPECT_EQ(document.encodedForDisplay(), goldenText("document-with-crashes.json"));

    DiagnosticsSnapshot fresh;
    fresh.generatedAt = december15;
    fresh.osVersion = "24.4.0";
    fresh.architecture = "x86_64";
    fresh.captureHealth = "paused";
    fresh.isMonitoringPaused = true;
    fresh.isSavingOff = true;
    EXPECT_EQ(DiagnosticsDocument::make(fresh, {}).encodedForDisplay(), goldenText("document-first-launch.json"));
}

TEST(DiagnosticsDocumentTest, KeepsTheNewestThreeReportsOldestFirstAndDecodesToAnEqualDocument) {
    std::vector<DiagnosticsCrashEntry> five = {crashAt(500, "e"), crashAt(100, "a"), crashAt(400, "d"),
                                               crashAt(200, "b"), crashAt(300, "c")};
    const auto document = DiagnosticsDocument::make(fullSnapshot(), five);
    ASSERT_EQ(document.crashReports.size(), 3u);
    EXPECT_EQ(document.crashReports[0].applicationVersion, "c");
    EXPECT_EQ(document.crashReports[2].applicationVersion, "e");

    auto decoded = DiagnosticsDocument::decode(document.encodedForDisplay());
    auto expected = document;
    expected.snapshot.generatedAt = Date::fromTimeIntervalSince1970(1797327000); // whole seconds only
    EXPECT_EQ(decoded, expected);

    EXPECT_THROW(DiagnosticsDocument::decode(R"({"crashReports":[],"documentSchemaVersion":1})"), std::invalid_argument);
    EXPECT_THROW(DiagnosticsDocument::decode("not json"), std::invalid_argument);

    // A crash report is read in the archive's form, its failures told in the document's words.
    const auto withReport = [](const std::string& report) {
        return R"({"crashReports":[)" + report + R"(],"documentSchemaVersion":1,"snapshot":{}})";
    };
    const std::vector<std::pair<std::string, std::string>> refusals{
        {R"({"applicationVersion":"1","isCallStackTruncated":false,"receivedAt":"2026-12-15T09:30:00Z"})",
         "diagnostics document lacks \"callStack\""},
        {R"({"applicationVersion":"1","callStack":"","isCallStackTruncated":false,"receivedAt":"soon"})",
         "\"receivedAt\" is not a date"},
        {R"({"applicationVersion":"1","callStack":"","isCallStackTruncated":false,"receivedAt":"2026-12-15T09:30:00Z","signal":true})",
         "\"signal\" has the wrong type"},
        {"[]", "diagnostics document lacks \"applicationVersion\""},
    };
    for (const auto& [report, message] : refusals) {
        try {
            DiagnosticsDocument::decode(withReport(report));
            ADD_FAILURE() << report;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message) << report;
        }
    }
}

TEST(DiagnosticsDocumentTest, ATextThatIsNotUTF8FailsToEncodeRatherThanWritingBrokenJSON) {
    auto snapshot = fullSnapshot();
    snapshot.appVersion = std::string("2.4\xff", 4);
    EXPECT_THROW((void)DiagnosticsDocument::make(snapshot, {}).encodedForDisplay(), std::exception);
}

class CountingCrashReader : public RetainedCrashReportReader {
public:
    explicit CountingCrashReader(std::optional<std::vector<DiagnosticsCrashEntry>> reports) : reports_(reports) {}
    std::optional<std::vector<DiagnosticsCrashEntry>> load() override { return reports_; }

private:
    std::optional<std::vector<DiagnosticsCrashEntry>> reports_;
};

TEST(DiagnosticsRecipeTest, WaitsForTheDiskAnswerAndSaysWhetherACrashArchiveIsConnected) {
    CountingCrashReader five({{crashAt(5, "e"), crashAt(1, "a"), crashAt(4, "d"), crashAt(2, "b"), crashAt(3, "c")}});
    std::function<void(FileVaultStatus)> answer;
    DiagnosticsRecipe recipe;
    recipe.sources = [&five] {
        DiagnosticsSnapshot::Sources sources;
        sources.crashes = &five;
        return sources;
    };
    recipe.probeDiskEncryption = [&answer](std::function<void(FileVaultStatus)> done) { answer = std::move(done); };
    std::optional<DiagnosticsRecipe::Outcome> outcome;
    recipe.build([&outcome](DiagnosticsRecipe::Outcome made) { outcome = std::move(made); });
    EXPECT_FALSE(outcome.has_value()) << "the document waits for the probe";
    ASSERT_TRUE(answer);
    answer(FileVaultStatus::on);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->crashArchiveConnected);
    EXPECT_EQ(outcome->document.snapshot.fileVault, "on");
    EXPECT_EQ(outcome->document.snapshot.retainedCrashReportCount, 3);
    EXPECT_EQ(outcome->document.snapshot.latestRetainedCrashAt, Date::fromTimeIntervalSince1970(5));
    ASSERT_EQ(outcome->document.crashReports.size(), 3u);
    EXPECT_EQ(outcome->document.crashReports.front().applicationVersion, "c");

    DiagnosticsRecipe bare; // nothing connected: visible in the outcome, still a document
    const auto alone = bare.buildNow(FileVaultStatus::undetermined);
    EXPECT_FALSE(alone.crashArchiveConnected);
    EXPECT_TRUE(alone.document.crashReports.empty());
    EXPECT_EQ(alone.document.snapshot.fileVault, "undetermined");

    CountingCrashReader empty(std::vector<DiagnosticsCrashEntry>{});
    recipe.sources = [&empty] {
        DiagnosticsSnapshot::Sources sources;
        sources.crashes = &empty;
        return sources;
    };
    const auto none = recipe.buildNow(FileVaultStatus::off);
    EXPECT_TRUE(none.crashArchiveConnected);
    EXPECT_EQ(none.document.snapshot.retainedCrashReportCount, 0);
    EXPECT_FALSE(none.document.snapshot.latestRetainedCrashAt.has_value());
}

TEST(DiagnosticsSnapshotTest, OSVersionFromOSRelease) {
    const std::pair<const char*, const char*> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0.0"},
        {"VERSION_ID=22.04\nNAME=Ubuntu\n", "22.4.0"},
        {"VERSION_ID='41.1.3'\n", "41.1.3"},
        {"VERSION_ID=\"24.04 LTS\"\n", "24.4.0"},
        {"NAME=Arch Linux\nBUILD_ID=rolling\n", "0.0.0"},
        {"VERSION_ID=\"; rm -rf /\"\n", "0.0.0"},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(DiagnosticsSnapshot::osVersionFromOSRelease(text), version) << text;
    EXPECT_EQ(DiagnosticsSnapshot::builtArchitecture(), "x86_64");
}

} // namespace
} // namespace velmora
