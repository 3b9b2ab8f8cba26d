/*
 * Runs the whole self-test against HarnessFixture and checks what it leaves behind: the printed
 * lines, the log file, the failure count and the exit status. A test either sets fixture state
 * before run() or takes environment(), replaces one of its functions and moves it into run().
 * Failed steps are counted and the run goes on, so the result line and the exit status sum up the
 * whole run. The lines are compared as exact text, which means a reworded harness message has to
 * be changed here too.
 */
#include "tests/app/selftest_harness/HarnessFixture.hpp"

#include "platform/foundation/Uuid.hpp"
#include "platform/pasteboard/UnavailablePasteboard.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// GoogleTest builds a new fixture for each TEST_F, but a loop inside a test keeps using the same
// one. That is why the loops below clear the recorded output before each run.
class SelfTestRunTest : public HarnessFixture {};

TEST_F(SelfTestRunTest, APassingRunWritesEveryStepInOrderAndExitsWithZero) {
    userCopies("the user's own copy");
    // Read after the user's copy and before the run, since the expected line counts from here:
    // writing the test string moves the count by two, so a start of 1 would be reported as "1 ->
    // 3".
    const std::int64_t before = pasteboard.changeCount();
    auto harness = run();

    // An assertion that stops the test, because the value is dereferenced right after it.
    ASSERT_TRUE(harness->testString().has_value());
    const std::string marker = *harness->testString();
    // The complete output of a run with nothing failing. It is matched as a whole, so an extra,
    // missing or moved step fails the test even when its own text is right. Skipped steps are part
    // of it and do not keep the result from being a pass.
    const std::vector<std::string> expected = {
        "🧪 SELFTEST: Starting",
        "✅ SELFTEST: Clipboard monitoring started",
        "🧪 SELFTEST: monitoring already active before this call = false, isPaused = false",
        "✅ SELFTEST: History load settled before the capture (waited 0ms)",
        "🧪 SELFTEST: Wrote test string to the watched clipboard (changeCount " + std::to_string(before) +
            " -> " + std::to_string(before + 2) + ")",
        "✅ SELFTEST: Captured test clipboard item (waited 30ms)",
        "✅ SELFTEST: Restored item copied back (waited 0ms)",
        "✅ SELFTEST: Transform menu reachable for a real captured text item (contentTypes: text)",
        "✅ SELFTEST: Edit menu reachable for a real captured text item (contentTypes: text)",
        "✅ SELFTEST: Edit on a real captured text item happens in the popup's pane (contentTypes: text)",
        "✅ SELFTEST: Encryption round-trip via real EncryptionManager",
        "✅ SELFTEST: Ciphertext differs from plaintext (data actually encrypted)",
        "🧪 SELFTEST: (key probes)",
        "✅ SELFTEST: Disk encryption posture never reports non-on as good (status=off, severity=attention)",
        "⏭️ SELFTEST: Skipped disk encryption settings link check (this desktop has no system settings page for "
        "the row to link to)",
        "⏭️ SELFTEST: Skipped the privacy settings link check (this desktop has no system settings link)",
        "🧪 SELFTEST: Requested popup",
        "✅ SELFTEST: Clipboard popup panel became visible (waited 100ms)",
        "🧪 SELFTEST: (pin check)",
        "✅ SELFTEST: A new popup view model starts at the default (.dateDescending)",
        "✅ SELFTEST: Sort order changes within the open popup session",
        "✅ SELFTEST: Sort order resets to .dateDescending on reopen (got Newest First)",
        "🧪 SELFTEST: (integration checks)",
        "🧪 SELFTEST: (disk scan)",
        "🧪 SELFTEST: RESULT PASS",
    };
    EXPECT_THAT(output, ElementsAreArray(expected));
    // The log file holds the same lines, each ended by a line feed.
    std::string lines;
    for (const auto& line : expected) lines += line + "\n";
    EXPECT_EQ(fileText(logPath()), lines);

    EXPECT_EQ(harness->failureCount(), 0);
    EXPECT_THAT(exitStatuses, ElementsAre(0));
    EXPECT_TRUE(monitoring);
    // The marker: the prefix and an upper-case UUID; the pin check had the clip it made, the disk
    // scan the marker and the run's start.
    EXPECT_EQ(marker.size(), 45u);
    // The prefix "SELFTEST-" takes 9 characters and the UUID 36, which makes the 45 above.
    EXPECT_TRUE(Uuid::parse(marker.substr(9)).has_value());
    // Parsing and writing the UUID back must give the same text, so a spelling that the parser
    // takes but uuidString() would not produce is caught.
    EXPECT_EQ(marker.substr(9), Uuid::parse(marker.substr(9))->uuidString());
    // Checked with ASSERT so that pinChecked[0] is not read from an empty list.
    ASSERT_EQ(pinChecked.size(), 1u);
    EXPECT_EQ(pinChecked[0].content, marker);
    EXPECT_THAT(scannedFor, ElementsAre(std::optional<std::string>(marker)));
    EXPECT_EQ(scanStartedAt, harness->startedAt());
}

// The tray tells of the last copy: once the run's clip is gone, that is the user's copy from
// before the run again, not the run's own.
TEST_F(SelfTestRunTest, ARunBeforeTheFirstLaunchTermsAreAcceptedSavesNothingAndLeavesTheCaptureOff) {
    // The welcome window is up and the terms are not accepted: the capture is off, as the
    // application holds it, and it takes changes in only once it is started.
    awaitsTerms = true;
    welcomeShown = true;
    // With no delay set the popup panel never appears, as a first run expects.
    popupShowsAfter.reset();
    captureLooks = false;
    userCopies("copied at the welcome window");
    // The IDs are taken after the user's copy, so the comparison after the run shows both that
    // nothing was added and that nothing was removed.
    const std::vector<std::string> before = loadedIDs();
    SelfTestHarness::Environment env = environment();
    // If the harness did start the capture, this would also let it look at the clipboard, and the
    // mistake would show in the captured changes and the clip IDs as well as in the flag.
    env.startMonitoring = [this] {
        monitoring = true;
        captureLooks = true;
    };
    // The user goes on copying while the run is under way.
    const std::string during = "copied during the run";
    // Queued before run() and due 20 ms in, so the copy arrives while the harness is still at
    // work.
    TimerHandle copying = main.postAfter(std::chrono::milliseconds(20), [this, during] {
        pasteboard.simulateExternalCopy(
            {{std::string(PasteboardTypes::plainTextUTF8), Bytes(during.begin(), during.end())}});
    });
    auto harness = run(std::move(env));

    EXPECT_FALSE(monitoring);
    EXPECT_EQ(loadedIDs(), before);
    EXPECT_EQ(capturedChanges, 0);
    EXPECT_FALSE(harness->testString().has_value());
    // The user's later copy is still on the clipboard: the run neither wrote its test string nor
    // put an older content back over it.
    EXPECT_EQ(pasteboard.string(PasteboardTypes::plainTextUTF8), during);
    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped starting clipboard monitoring (first run: nothing is saved "
                                 "until the welcome window's terms are accepted)"));
    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped capture round-trip (first run: nothing is saved until the "
                                 "welcome window's terms are accepted)"));
    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)"));
    EXPECT_THAT(output, Not(Contains(HasSubstr("Clipboard monitoring started"))));
    // Leaving out steps because the terms are not accepted counts as no failure, so the run still
    // ends with status 0.
    EXPECT_EQ(harness->failureCount(), 0);
    EXPECT_THAT(exitStatuses, ElementsAre(0));
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
}

TEST_F(SelfTestRunTest, TheLastCopyToldOfIsTheUsersAgainOnceTheRunsClipIsGone) {
    userCopies("the user's own copy");
    parts->copyOutcomes().recordCopyOutcome(CopyOutcome::saved(false));
    // A copy of the record as it was before the run, to be compared with what is there once the
    // run's own clip has been captured and removed.
    const std::optional<CopyOutcomeRecord> usersCopy = parts->copyOutcomes().lastCopyOutcome.get();
    ASSERT_TRUE(usersCopy.has_value());
    // Puts five seconds between the user's copy and the run, so the two do not fall on the same
    // instant.
    clock.advance(std::chrono::seconds(5));
    auto harness = run();
    EXPECT_EQ(harness->failureCount(), 0);
    // Without this the last check could pass for the wrong reason: a run that captured nothing
    // would leave the user's record alone anyway.
    EXPECT_GE(capturedChanges, 1) << "the run's copy was captured";
    EXPECT_TRUE(SelfTestHistory::clipsHolding(selfTestHistory(), *harness->testString()).empty());
    EXPECT_EQ(parts->copyOutcomes().lastCopyOutcome.get(), usersCopy);
}

TEST_F(SelfTestRunTest, OneFailedAssertionEndsTheRunFailedWithStatusOne) {
    // The panel never appears, so the popup wait runs out at 1050 ms. That is the single failure
    // the result line, failureCount() and the exit status must agree on.
    popupShowsAfter.reset();
    auto harness = run();

    EXPECT_THAT(output, ::testing::Contains("❌ SELFTEST: Clipboard popup panel became visible (waited 1050ms)"));
    EXPECT_EQ(output.back(), "🧪 SELFTEST: RESULT FAIL (1 failure(s))");
    EXPECT_EQ(harness->failureCount(), 1);
    EXPECT_THAT(exitStatuses, ElementsAre(1));
    // The failure stopped nothing: the checks after it ran.
    EXPECT_THAT(output, ::testing::Contains("🧪 SELFTEST: (disk scan)"));
}

TEST_F(SelfTestRunTest, ADesktopWithNoClipboardFailsTheCaptureWithTheReasonAndTheRunGoesOn) {
    // The environment keeps only a pointer to this object. It is declared before the harness and
    // so destroyed after it, an order that has to stay. Its text comes back in the brackets of the
    // failure line.
    UnavailablePasteboard none("there is no display");
    auto env = environment();
    env.pasteboard = &none;
    auto harness = run(std::move(env));

    EXPECT_THAT(output, ::testing::Contains("❌ SELFTEST: Capture round-trip: this desktop gives no clipboard to watch "
                                            "(there is no display)"));
    EXPECT_THAT(output, ::testing::Contains("🧪 SELFTEST: (disk scan)"));
    EXPECT_THAT(exitStatuses, ElementsAre(1));
}

TEST_F(SelfTestRunTest, ARunIsStartedOnceHoweverOftenItIsAsked) {
    auto harness = std::make_shared<SelfTestHarness>(environment());
    harness->runIfEnabled();
    // The second call comes before the run has been driven to its end and the third one after it,
    // so both a run under way and a finished one must turn the request away.
    harness->runIfEnabled();
    drive(*harness);
    harness->runIfEnabled();
    runAll();

    // A repeated start would show up in one of three places: a second opening line, a second popup
    // request or a second exit.
    EXPECT_EQ(std::count(output.begin(), output.end(), "🧪 SELFTEST: Starting"), 1);
    EXPECT_EQ(popupRequests, 1);
    EXPECT_EQ(exitStatuses.size(), 1u);
    EXPECT_TRUE(harness->hasRun());
}

TEST_F(SelfTestRunTest, WithoutARequestNothingIsWrittenAndNothingRuns) {
    auto env = environment();
    // Near misses from both sources at once. The run must not begin at all, and that includes not
    // creating the log file.
    env.arguments = {"velmora", "--selftest=1", "--SELFTEST"};
    env.variables = {{"VELMORA_SELFTEST", "true"}};
    auto harness = run(std::move(env));

    EXPECT_FALSE(harness->hasRun());
    EXPECT_TRUE(output.empty());
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_FALSE(monitoring);
    EXPECT_TRUE(exitStatuses.empty());
}

TEST_F(SelfTestRunTest, NoExitKeepsTheProcessOnlyForExactlyOne) {
    struct Case {
        std::optional<std::string> noExit;
        bool exits;
    };
    // Only the text "1" keeps the process. "true" and "0" behave as if the variable were not set.
    for (const Case& c : {Case{"1", false}, Case{"true", true}, Case{"0", true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(c.noExit.value_or("(unset)"));
        output.clear();
        exitStatuses.clear();
        auto env = environment();
        if (c.noExit) env.variables["VELMORA_SELFTEST_NO_EXIT"] = *c.noExit;
        auto harness = run(std::move(env));
        // The run counts as finished and has printed its result in the "1" row too; only the call
        // to exit is left out there.
        EXPECT_TRUE(harness->isFinished());
        EXPECT_EQ(output.back(), "🧪 SELFTEST: RESULT PASS");
        EXPECT_EQ(exitStatuses.size(), c.exits ? 1u : 0u);
    }
}

TEST_F(SelfTestRunTest, ExitComesAfterTheQueuedHistoryWritesLanded) {
    bool flushed = false;
    auto env = environment();
    // This lambda is a coroutine, and its captures live in the function object, not in the
    // coroutine's frame. The object stored in the environment therefore has to outlive the task.
    env.flushPendingHistoryWrites = [this, &flushed]() -> Task<void> {
        auto flushing = parts->storeWriter().flushPendingHistoryStoreWrites();
        co_await std::move(flushing);
        // Set only after the awaited flush has completed, so an exit that merely followed the
        // start of the flush would find it false.
        flushed = true;
    };
    env.exit = [this, &flushed](int status) {
        EXPECT_TRUE(flushed);
        exitStatuses.push_back(status);
    };
    run(std::move(env));
    // Also proves that exit was called at all; otherwise the check inside it would never have run
    // and the test would pass without it.
    EXPECT_THAT(exitStatuses, ElementsAre(0));
}

TEST_F(SelfTestRunTest, AnEmptySeamIsAFailureNamingWhatIsMissing) {
    // Built from scratch instead of with environment(): only what a run needs to begin, print,
    // flush and exit is filled in, and the other functions stay empty.
    SelfTestHarness::Environment env;
    env.main = &main;
    env.clock = &clock;
    env.arguments = {"velmora", "--selftest"};
    env.logPath = logPath();
    env.standardOutput = [this](const std::string& line) { output.push_back(line); };
    env.exit = [this](int status) { exitStatuses.push_back(status); };
    env.flushPendingHistoryWrites = []() -> Task<void> { co_return; };
    auto harness = run(std::move(env));

    // Each empty function costs one failure, and the nine failure lines add up to the number in
    // the result. The capture and the pin check are skipped as a consequence of earlier gaps and
    // are not counted again.
    EXPECT_THAT(output,
                ElementsAre("🧪 SELFTEST: Starting", "❌ SELFTEST: Clipboard monitoring is not part of this build",
                            "❌ SELFTEST: The history's load state is not part of this build",
                            "⏭️ SELFTEST: Skipped capture round-trip (history load never settled — a capture "
                            "now could rewrite an unread index)",
                            "❌ SELFTEST: The encryption manager is not part of this build",
                            "❌ SELFTEST: The keychain and key probes is not part of this build",
                            "❌ SELFTEST: The disk-encryption probe is not part of this build",
                            "❌ SELFTEST: The clipboard popup is not part of this build",
                            "⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)",
                            "❌ SELFTEST: The popup view model is not part of this build",
                            "❌ SELFTEST: The integration checks is not part of this build",
                            "❌ SELFTEST: The disk scan is not part of this build",
                            "🧪 SELFTEST: RESULT FAIL (9 failure(s))"));
    EXPECT_THAT(exitStatuses, ElementsAre(1));
}

TEST_F(SelfTestRunTest, EncryptionThatThrowsIsOneFailureCarryingTheError) {
    auto env = environment();
    // Sealing still works and only opening throws. The exception must stay within its step: it
    // becomes one failure with the error's text, and the usual round-trip line is not printed as a
    // second one.
    env.open = [](const EncryptedData&) -> Bytes { throw std::runtime_error("the key is gone"); };
    auto harness = run(std::move(env));

    EXPECT_THAT(output, ::testing::Contains("❌ SELFTEST: Encryption round-trip threw: the key is gone"));
    EXPECT_THAT(output, ::testing::Not(::testing::Contains(HasSubstr("Encryption round-trip via"))));
    EXPECT_EQ(harness->failureCount(), 1);
}

TEST_F(SelfTestRunTest, SealingThatLeavesThePlaintextIsCaught) {
    auto env = environment();
    // Sealing hands the plaintext through and opening returns it, so the round trip succeeds
    // although nothing was encrypted. Only the comparison of ciphertext and plaintext can notice
    // this, which is why the harness needs both checks.
    env.seal = [](std::span<const std::uint8_t> plaintext) {
        EncryptedData sealed;
        sealed.ciphertext.assign(plaintext.begin(), plaintext.end());
        return sealed;
    };
    env.open = [](const EncryptedData& sealed) { return sealed.ciphertext; };
    auto harness = run(std::move(env));

    EXPECT_THAT(output, ::testing::Contains("✅ SELFTEST: Encryption round-trip via real EncryptionManager"));
    EXPECT_THAT(output, ::testing::Contains("❌ SELFTEST: Ciphertext differs from plaintext (data actually encrypted)"));
    EXPECT_EQ(harness->failureCount(), 1);
}

TEST_F(SelfTestRunTest, DiskEncryptionPostureForEachStatus) {
    struct Case {
        FileVaultStatus status;
        std::string line;
    };
    // All three statuses pass, because the rule is only that "good" is kept for a disk that is on.
    // Off gives attention and undetermined gives neutral.
    const Case cases[] = {
        {FileVaultStatus::on,
         "✅ SELFTEST: Disk encryption posture never reports non-on as good (status=on, severity=good)"},
        {FileVaultStatus::off,
         "✅ SELFTEST: Disk encryption posture never reports non-on as good (status=off, severity=attention)"},
        {FileVaultStatus::undetermined,
         "✅ SELFTEST: Disk encryption posture never reports non-on as good (status=undetermined, severity=neutral)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output.clear();
        diskStatus = c.status;
        run();
        EXPECT_THAT(output, ::testing::Contains(c.line));
    }
    // A row that calls an unencrypted disk good is what the check is there to catch.
    output.clear();
    diskStatus = FileVaultStatus::off;
    auto env = environment();
    // The row ignores the status it is given. With the disk off it still says good, and the
    // failure line shows that contradiction side by side.
    env.diskEncryptionRow = [](FileVaultStatus) { return PostureRow{"On", PostureSeverity::good}; };
    auto harness = run(std::move(env));
    EXPECT_THAT(output, ::testing::Contains("❌ SELFTEST: Disk encryption posture never reports non-on as good "
                                            "(status=off, severity=good)"));
    EXPECT_EQ(harness->failureCount(), 1);
}

TEST_F(SelfTestRunTest, ASettingsLinkWhenTheDesktopHasOneIsChecked) {
    struct Case {
        std::string url;
        bool offersLink;
        std::vector<std::string> lines;
    };
    // The fixture's disk is off here, so action is needed and the link has to be offered. The
    // first row offers it with an address that is accepted; the second withholds it and uses
    // another address, so both checks fail.
    const Case cases[] = {
        {"x-apple.systempreferences:com.apple.preference.security",
         true,
         {"✅ SELFTEST: Disk encryption row offers the Settings link exactly when action is needed",
          "✅ SELFTEST: The privacy settings link is well-formed"}},
        {"settings://privacy",
         false,
         {"❌ SELFTEST: Disk encryption row offers the Settings link exactly when action is needed",
          "❌ SELFTEST: The privacy settings link is well-formed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        output.clear();
        auto env = environment();
        env.privacySecuritySettingsURL = c.url;
        // Starts from the real row for the status and overrides only the link, so that the link
        // alone decides the result. The flag is copied into the lambda, which keeps it independent
        // of the loop variable.
        env.diskEncryptionRow = [offers = c.offersLink](FileVaultStatus status) {
            PostureRow row = DevicePostureModel::fileVaultRow(status);
            row.offersSettingsLink = offers;
            return row;
        };
        run(std::move(env));
        for (const auto& line : c.lines) EXPECT_THAT(output, ::testing::Contains(line));
        // With an address set, the link check has to run and must not be reported as skipped as
        // well.
        EXPECT_THAT(output, ::testing::Not(::testing::Contains(HasSubstr("Skipped disk encryption"))));
    }
}

} // namespace
} // namespace velmora::testing
