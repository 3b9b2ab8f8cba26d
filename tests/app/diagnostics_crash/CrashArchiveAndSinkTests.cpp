/*
 * Follows a crash until it is a stored report: the archive that keeps the newest three, the sink
 * that turns batches of payloads into a tally, archived reports and a hang count, and the reader
 * through which the diagnostics list them. The last tests run the whole path, from a record file
 * on disk through receivePendingCrash to the archive. The sink finishes its work on a manual
 * executor, so each delivery is followed by runUntilIdle before its effects are checked. Dates
 * come from a clock the fixture sets, which makes the expected values exact.
 */
#include "app/diagnostics/CrashArchive.hpp"
#include "app/diagnostics/DiagnosticsRecipe.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/CrashRecord.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/LogCapture.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// Crashes when given null, by writing through it. With extern "C" and noinline it stays a frame of
// its own under an unmangled name, which the symbol check in the last test looks for; volatile
// keeps the compiler from dropping the store.
extern "C" __attribute__((noinline)) void velmoraArchiveTestCrash(volatile int* target) {
    *target = 7;
    // The memory clobber emits no instruction, but the compiler has to complete the store before
    // it.
    asm volatile("" ::: "memory");
}

namespace velmora {
namespace {

using testing::LogCapture;
using testing::TemporaryFolder;

// Leaves the signal and the exception numbers unset, which the check for absent keys in the file
// relies on.
RetainedCrashReport reportAt(double seconds, std::string version) {
    RetainedCrashReport report;
    report.receivedAt = Date(seconds);
    report.applicationVersion = std::move(version);
    report.callStack = R"({"callStackPerThread":true,"callStacks":[]})";
    return report;
}

// Keeps the stored order, so one comparison shows both which reports were kept and how they are
// sorted.
std::vector<std::string> versionsOf(const std::vector<RetainedCrashReport>& reports) {
    std::vector<std::string> versions;
    for (const auto& report : reports) versions.push_back(report.applicationVersion);
    return versions;
}

TEST(CrashArchive, KeepsTheThreeNewestAcrossAppends) {
    TemporaryFolder folder;
    const auto archive = CrashArchive::inDataFolder(folder / "data");
    archive.append({});
    EXPECT_FALSE(std::filesystem::exists(archive.url));  // nothing to add: no file

    // Given out of order on purpose. The second append brings the total to five, dated 10, 20, 30,
    // 30 and 40, and the two oldest drop out. The two dated 30 stay in order of arrival, so "c"
    // comes before "c-later".
    archive.append({reportAt(10, "a"), reportAt(30, "c"), reportAt(20, "b")});
    archive.append({reportAt(40, "d"), reportAt(30, "c-later")});
    EXPECT_EQ(versionsOf(archive.load()), (std::vector<std::string>{"c", "c-later", "d"}));

    // The file is the archive's own form: sorted keys, whole-second UTC dates, absent numbers left out.
    std::ifstream in(archive.url);
    const auto document = nlohmann::json::parse(in);
    ASSERT_TRUE(document.is_array());
    EXPECT_EQ(document[0]["receivedAt"], Date(30).iso8601String());
    EXPECT_FALSE(document[0].contains("signal"));

    // An untouched file stays untouched by an empty append.
    const auto before = std::filesystem::last_write_time(archive.url);
    archive.append({});
    EXPECT_EQ(std::filesystem::last_write_time(archive.url), before);
}

TEST(CrashArchive, ReadsBackWholeSecondsAndOptionalNumbers) {
    TemporaryFolder folder;
    const auto archive = CrashArchive::inDataFolder(folder.path());
    auto report = reportAt(100.75, "1.0");
    report.signal = 11;
    report.exceptionCode = 1;
    report.isCallStackTruncated = true;
    report.callStack = "a \"quoted\" / stack\n";
    archive.append({report});
    const auto loaded = archive.load();
    ASSERT_EQ(loaded.size(), 1u);
    // Only the date may change on the way through the file: 100.75 comes back as 100, cut off and
    // not rounded to 101. The quotes, the slash and the line break in the stack have to survive
    // the JSON encoding.
    auto expected = report;
    expected.receivedAt = Date(100);
    EXPECT_EQ(loaded[0], expected);
}

TEST(CrashArchive, TheDiagnosticsReadItsReportsAsKeptAndAnEmptyArchiveAsConnectedButEmpty) {
    TemporaryFolder folder;
    const auto archive = CrashArchive::inDataFolder(folder.path());
    CrashArchiveReportReader reader(archive);
    const auto none = reader.load();
    ASSERT_TRUE(none.has_value());  // connected: "No crash reports", not "no archive"
    EXPECT_TRUE(none->empty());

    auto report = reportAt(50, "2.0");
    report.signal = 6;
    report.exceptionType = 3;
    report.isCallStackTruncated = true;
    archive.append({reportAt(40, "1.9"), report});
    // The reports were appended after the reader was made and had already loaded once, so each
    // load has to read the archive afresh.
    const auto entries = reader.load();
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].applicationVersion, "1.9");
    // The exception code was never set and has to arrive as nullopt between type 3 and signal 6,
    // not as 0.
    const DiagnosticsCrashEntry expected{Date(50), "2.0", 3, std::nullopt, 6, report.callStack, true};
    EXPECT_EQ((*entries)[1], expected);
}

TEST(CrashArchive, ADamagedFileReadsAsEmptyAndIsReplacedByTheNextAppend) {
    // The texts fail at different depths: no JSON at all, no array, then entries with one faulty
    // field each, namely a missing date, an unreadable date, a number for a boolean and a string
    // for a number. One faulty field is enough for the load to come back empty.
    const std::vector<std::string> damaged = {
        "not json",
        R"({"not":"an array"})",
        R"([{"applicationVersion":"1","callStack":"x","isCallStackTruncated":false}])",  // no date
        R"([{"applicationVersion":"1","callStack":"x","isCallStackTruncated":false,"receivedAt":"yesterday"}])",
        R"([{"applicationVersion":"1","callStack":"x","isCallStackTruncated":0,"receivedAt":"2024-01-01T00:00:00Z"}])",
        R"([{"applicationVersion":"1","callStack":"x","isCallStackTruncated":false,"receivedAt":"2024-01-01T00:00:00Z","signal":"11"}])",
    };
    for (const auto& text : damaged) {
        TemporaryFolder folder;
        const auto archive = CrashArchive::inDataFolder(folder.path());
        std::ofstream(archive.url) << text;
        EXPECT_TRUE(archive.load().empty()) << text;
        // The append starts from the empty list that the damaged file reads as, so "new" ends up
        // as the sole report.
        archive.append({reportAt(1, "new")});
        EXPECT_EQ(versionsOf(archive.load()), std::vector<std::string>{"new"}) << text;
    }
}

TEST(CrashArchive, AFailedWriteIsLoggedByErrorTypeAndLeavesTheFile) {
    TemporaryFolder folder;
    std::ofstream(folder / "file") << "in the way";
    // A regular file stands where the archive's folder would have to be, so the write fails
    // whatever rights the user running the test has.
    CrashArchive archive{folder / "file" / CrashArchive::fileName};
    LogCapture log("CrashArchive");
    archive.append({reportAt(1, "lost")});
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests for a prefix; the text inside the parentheses is left open.
    EXPECT_EQ(log.lines()[0].rfind("Could not write the crash archive (", 0), 0u) << log.lines()[0];
    archive.clear();  // a removal that cannot happen is ignored
}

// The sink comes last because its initialisers use the members above it, and because members are
// destroyed in reverse order, so it goes before the defaults and the executor it was given. Its
// two callbacks hold this, so a fixture has to stay where it was made. The clock callback reads
// now when called, so a test moves time by assigning it.
struct SinkFixture {
    TemporaryFolder folder;
    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::vector<std::int64_t> hangReports;
    Date now = Date(1000);
    MetricKitSink sink{*defaults, [this] { return now; }, CrashArchive::inDataFolder(folder.path()),
                       [this](std::int64_t hangs) { hangReports.push_back(hangs); }, main};
};

// One attributed thread without frames; the signal is what tells two of these crashes apart.
CrashDiagnostic crashDiagnostic(std::int64_t signal) {
    CrashDiagnostic diagnostic;
    diagnostic.callStackTreeJSON = R"({"callStacks":[{"threadAttributed":true,"callStackRootFrames":[]}]})";
    diagnostic.applicationVersion = "2.0";
    diagnostic.signal = signal;
    return diagnostic;
}

TEST(MetricKitSink, RecordsABatchIntoTheTallyTheArchiveAndTheHangReporter) {
    SinkFixture f;
    LogCapture log("Diagnostics");
    // A batch of no payloads leaves no trace: no count, no stored key and no log line. It differs
    // from the batch below, which holds one payload with nothing in it and is counted.
    f.sink.didReceive({});
    f.main.runUntilIdle();
    EXPECT_EQ(f.sink.tally(), MetricKitTally::empty());
    EXPECT_FALSE(f.defaults->objectForKey(MetricKitTally::defaultsKey));
    EXPECT_TRUE(log.lines().empty());

    // A payload without diagnostics proves the channel alive.
    f.sink.didReceive({DiagnosticPayload{}});
    EXPECT_EQ(f.sink.tally().payloadsReceived, 0);  // not before the hop to the main executor
    f.main.runUntilIdle();
    EXPECT_EQ(f.sink.tally().payloadsReceived, 1);
    EXPECT_EQ(f.sink.tally().lastPayloadAt, Date(1000));
    EXPECT_TRUE(f.hangReports.empty());
    EXPECT_EQ(log.lines().back(), "A diagnostics report arrived with nothing in it: crash and hang reporting works.");

    // Two payloads: two crashes dated alike, 2 + 1 hangs reported once as 3.
    f.now = Date(2000);
    DiagnosticPayload first;
    first.crashDiagnostics = std::vector<CrashDiagnostic>{crashDiagnostic(11), crashDiagnostic(6)};
    first.hangDiagnostics = 2;
    DiagnosticPayload second;
    second.hangDiagnostics = 1;
    // After this batch the tally stands at 1 + 2 = 3 payloads, 2 crashes and 2 + 1 = 3 hangs. The
    // hang callback is called once for the batch and not once for each payload.
    f.sink.didReceive({first, second});
    f.main.runUntilIdle();
    EXPECT_EQ(f.hangReports, std::vector<std::int64_t>{3});
    const auto reports = f.sink.crashArchive().load();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].receivedAt, Date(2000));
    EXPECT_EQ(reports[1].receivedAt, Date(2000));
    // With equal dates the reports keep the order of the batch, so signal 11 comes before 6.
    EXPECT_EQ(reports[0].signal, 11);
    EXPECT_EQ(log.lines().back(), "Diagnostics: 2 crash(es), 3 hang(s), 0 CPU, 0 disk-write since install.");

    // From now on even an empty payload logs the totals since install.
    f.sink.didReceive({DiagnosticPayload{}});
    f.main.runUntilIdle();
    EXPECT_EQ(log.lines().back(), "Diagnostics: 2 crash(es), 3 hang(s), 0 CPU, 0 disk-write since install.");

    // The tally is stored and read back by the next launch, and survives clearing the archive.
    f.sink.crashArchive().clear();
    const auto reloaded = MetricKitSink::loadTally(*f.defaults);
    EXPECT_EQ(reloaded, f.sink.tally());
    // The four are the first empty payload, the batch of two and the last empty payload; the batch
    // without payloads added nothing.
    EXPECT_EQ(reloaded.payloadsReceived, 4);
}

TEST(MetricKitSink, AStoredTallyThatIsNotOursLoadsAsEmpty) {
    // The first value holds its JSON as a string where the others hold bytes, the second is an
    // object without fields, and the third lacks diskWriteExceptions. A tally is taken whole or
    // not at all: the third counts one payload, yet none of it is kept.
    const std::vector<DefaultsValue> stored = {
        DefaultsValue(std::string(R"({"payloadsReceived":1,"crashes":0,"hangs":0,"cpuExceptions":0,"diskWriteExceptions":0})")),
        DefaultsValue(Bytes{'{', '}'}),
        [] {
            const std::string text = R"({"payloadsReceived":1,"crashes":0,"hangs":0,"cpuExceptions":0})";
            return DefaultsValue(Bytes(text.begin(), text.end()));
        }(),
    };
    for (const auto& value : stored) {
        auto defaults = UserDefaults::makeInMemory({{MetricKitTally::defaultsKey, value}});
        EXPECT_EQ(MetricKitSink::loadTally(*defaults), MetricKitTally::empty());
    }
}

TEST(MetricKitSink, ABatchForASinkThatIsGoneIsDropped) {
    TemporaryFolder folder;
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    {
        MetricKitSink sink(*defaults, nullptr, CrashArchive::inDataFolder(folder.path()), nullptr, main);
        // The batch is queued while the sink lives, and the sink is destroyed at the end of this
        // block before the executor has run.
        sink.didReceive({DiagnosticPayload{}});
    }
    // The queued job still runs, hence 1, but it must notice that its sink is gone. The missing
    // key shows that it stored no tally.
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_FALSE(defaults->objectForKey(MetricKitTally::defaultsKey));
}

TEST(MetricKitSink, TheWatchdogsHangsArriveAsPayloads) {
    SinkFixture f;
    auto handler = f.sink.hangWatchdogHandler();
    // One call is one hang, whatever its length: 2500 ms adds 1 to the tally and reports 1.
    handler(std::chrono::milliseconds(2500));
    f.main.runUntilIdle();
    EXPECT_EQ(f.sink.tally().hangs, 1);
    EXPECT_EQ(f.hangReports, std::vector<std::int64_t>{1});
}

// The whole chain from the record a crash leaves to what the diagnostics show: each launch takes
// the record in, the archive keeps the report, and the snapshot and the document list the newest
// three, oldest first, however many launches found a crash.
TEST(MetricKitSink, EachLaunchsCrashIsKeptAndTheDiagnosticsListTheNewestThree) {
    SinkFixture f;
    // Plays one crash and the launch after it. The record is written to the path the crash handler
    // uses, then set aside and taken in by the sink. A report is dated by the sink's clock when it
    // is taken in, so the clock has to be set before receivePendingCrash.
    const auto crashAndRelaunch = [&f](std::int32_t signal, double at) {
        CrashRecord record;
        record.signal = signal;
        record.signalCode = 0;
        record.applicationVersion = "5.0";
        // The frame's address falls within the range of the object listed below it, and that
        // object's bytes 0xab, 0xcd come back later as the frame's binaryUUID "abcd".
        record.frames = {0x5000};
        record.objects = {{0x4000, 0x4800, 0x6000, {0xab, 0xcd}, "/usr/lib/libsample.so"}};
        const auto bytes = encodeCrashRecord(record);
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before the record is set aside.
        std::ofstream(CrashHandler::recordPath(f.folder.path()), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.now = Date(at);
        CrashHandler::setAsideEarlierRecord(f.folder.path());
        f.sink.receivePendingCrash(f.folder.path());
        f.main.runUntilIdle();
    };
    CrashArchiveReportReader reader(f.sink.crashArchive());
    // Builds a new document at each call from the tally and the archive as they are at that
    // moment. The sources' date is fixed at 5000, so two documents built from the same state
    // compare equal, which the check after a launch without a record depends on.
    const auto diagnostics = [&f, &reader] {
        DiagnosticsRecipe recipe;
        recipe.sources = [&f, &reader] {
            DiagnosticsSnapshot::Sources sources;
            const auto& tally = f.sink.tally();
            sources.tally = {tally.payloadsReceived, tally.crashes, tally.hangs, tally.cpuExceptions,
                             tally.diskWriteExceptions};
            sources.crashes = &reader;
            sources.now = Date(5000);
            return sources;
        };
        return recipe.buildNow(FileVaultStatus::undetermined);
    };
    const auto signalsOf = [](const std::vector<DiagnosticsCrashEntry>& reports) {
        std::vector<std::int64_t> signals;
        // A report without a signal shows up as 0, which matches none of the expected signals.
        for (const auto& report : reports) signals.push_back(report.signal.value_or(0));
        return signals;
    };

    crashAndRelaunch(SIGSEGV, 1000);
    auto outcome = diagnostics();
    ASSERT_TRUE(outcome.crashArchiveConnected);
    ASSERT_EQ(signalsOf(outcome.document.crashReports), std::vector<std::int64_t>{SIGSEGV});
    // Refers into outcome, so it must not be used after outcome is assigned again further down.
    const auto& first = outcome.document.crashReports[0];
    EXPECT_EQ(first.applicationVersion, "5.0");
    EXPECT_EQ(first.receivedAt, Date(1000));
    ASSERT_TRUE(RetainedCrashReport::threads(first.callStack));
    EXPECT_EQ(RetainedCrashReport::threads(first.callStack)->at(0).frames.at(0).binaryUUID, "abcd");
    EXPECT_EQ(outcome.document.snapshot.retainedCrashReportCount, 1);
    EXPECT_EQ(outcome.document.snapshot.latestRetainedCrashAt, Date(1000));
    EXPECT_EQ(outcome.document.snapshot.metricKitCrashes, "1");
    // A launch with no record changes nothing: the report stays.
    f.sink.receivePendingCrash(f.folder.path());
    f.main.runUntilIdle();
    // Comparing whole documents shows that neither the reports nor the counts in the snapshot
    // moved.
    EXPECT_EQ(diagnostics().document, outcome.document);

    crashAndRelaunch(SIGABRT, 2000);
    crashAndRelaunch(SIGBUS, 3000);
    crashAndRelaunch(SIGILL, 4000);
    outcome = diagnostics();
    // SIGSEGV, dated 1000, was the oldest of four and has dropped out.
    EXPECT_EQ(signalsOf(outcome.document.crashReports), (std::vector<std::int64_t>{SIGABRT, SIGBUS, SIGILL}));
    EXPECT_EQ(outcome.document.snapshot.retainedCrashReportCount, 3);
    EXPECT_EQ(outcome.document.snapshot.latestRetainedCrashAt, Date(4000));
    // The tally counts every crash taken in, so it reads 4 while the archive holds 3.
    EXPECT_EQ(outcome.document.snapshot.metricKitCrashes, "4");
    const auto text = nlohmann::json::parse(outcome.document.encodedForDisplay());
    ASSERT_EQ(text.at("crashReports").size(), 3u);
    EXPECT_EQ(text["crashReports"][2]["signal"], SIGILL);
    EXPECT_EQ(text["snapshot"]["latestRetainedCrashAt"], Date(4000).iso8601String());
}

TEST(MetricKitSink, ARealCrashBecomesARetainedReportAtTheNextLaunch) {
    SinkFixture f;
    // The crash happens in a child process, so the test itself survives it. What the child leaves
    // for the parent is the record in the temporary folder.
    const pid_t child = ::fork();
    if (child == 0) {
        CrashHandler::install(f.folder.path(), "3.1.4");
        // If the write did not kill the child, the _exit below would end it normally and the
        // WIFSIGNALED check would fail. _exit also keeps the child from running the rest of the
        // test program.
        velmoraArchiveTestCrash(nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child has to die of SIGSEGV itself, so the handler may not swallow the signal after
    // writing its record.
    ASSERT_EQ(WTERMSIG(status), SIGSEGV);

    // The next launch.
    f.sink.receivePendingCrash(f.folder.path());
    f.main.runUntilIdle();
    const auto reports = f.sink.crashArchive().load();
    ASSERT_EQ(reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_EQ(report.signal, SIGSEGV);
    EXPECT_EQ(report.applicationVersion, "3.1.4");
    // This is the fixture's clock at the moment the record is taken in, not the real time of the
    // crash.
    EXPECT_EQ(report.receivedAt, Date(1000));
    EXPECT_FALSE(report.isCallStackTruncated);
    const auto threads = RetainedCrashReport::threads(report.callStack);
    ASSERT_TRUE(threads);
    ASSERT_FALSE(threads->at(0).frames.empty());
    EXPECT_TRUE(threads->at(0).isCrashed);
    // This is the name of the test program, so renaming its build target means changing this line
    // too.
    EXPECT_EQ(threads->at(0).frames[0].binaryName, "velmora_tests_app_diagnostics_crash");
    // The top frame is resolved against this program's symbol table.
    const auto tree = nlohmann::json::parse(report.callStack);
    // value() gives an empty string when the frame has no symbol, so a missing name fails the
    // comparison instead of throwing.
    EXPECT_EQ(tree["callStacks"][0]["callStackRootFrames"][0].value("symbol", ""), "velmoraArchiveTestCrash");
    EXPECT_EQ(f.sink.tally().crashes, 1);
    // Nothing is taken twice.
    f.sink.receivePendingCrash(f.folder.path());
    f.main.runUntilIdle();
    EXPECT_EQ(f.sink.tally().payloadsReceived, 1);
}

} // namespace
} // namespace velmora
