// The crash road, end to end against the real executable on a display of the test's own: a
// test run crashes itself (`--testing --testing-crash=segv|abort`), the crash handler leaves its
// record, the next ordinary launch turns it into a retained crash report, and the user finds it
// in the settings window: About, "Export Diagnostics…", then the sheet's "Copy", whose text is
// read back from the clipboard as another program would read it.

// The relay's HTTP server first: the X11 headers define names it uses.
#include "tests/support/LoopbackLogsCollector.hpp"

#include "app/diagnostics/CrashArchive.hpp"
#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/ElfSymbols.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Hex.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

namespace velmora::testing {
namespace {

// The first frame of the crashed thread that `matches`, or null.
template <typename Matches>
nlohmann::json crashedThreadFrame(const std::string& callStack, Matches matches) {
    const auto tree = nlohmann::json::parse(callStack);
    nlohmann::json level = tree.at("callStacks").at(0).at("callStackRootFrames");
    while (!level.empty()) {
        const auto frame = level.at(0);
        if (matches(frame)) return frame;
        level = frame.contains("subFrames") ? frame["subFrames"] : nlohmann::json::array();
    }
    return nullptr;
}

// Whether some frame of the crashed thread is resolved to `function`.
bool crashedThreadNames(const std::string& callStack, const std::string& function) {
    return !crashedThreadFrame(callStack, [&](const nlohmann::json& frame) {
                return frame.value("symbol", "") == function;
            }).is_null();
}

struct CrashKind {
    const char* name;
    const char* switchValue;
    int signal;
};

class CrashRoadTest : public DesktopProcessTest, public ::testing::WithParamInterface<CrashKind> {
protected:
    std::filesystem::path dataFolder() const { return data.path() / "Velmora"; }

    // A test run on this desktop that crashes once launched; true when it died of `signal`.
    ::testing::AssertionResult crashOnce(const CrashKind& kind) {
        if (!desktop) desktop = std::make_unique<PrivateDesktop>();
        auto environment = this->environment();
        environment["DISPLAY"] = desktop->name();
        VelmoraProcess crashing(executable, environment, {"--testing", std::string("--testing-crash=") + kind.switchValue});
        const auto status = crashing.waitForExit(60s);
        if (status == -kind.signal) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit status " << (status ? std::to_string(*status) : "none")
                                             << "\n" << crashing.output();
    }

    // The settings window by a link, About by the settings search, its "Export Diagnostics…", and
    // the sheet's "Copy": the report as another program reads it from the clipboard. A report
    // whose snapshot was taken at `notAt` is an earlier copy and is waited past.
    void copyDiagnostics(nlohmann::json& document, const std::string& notAt = "") {
        VelmoraProcess link(executable, environment(), {"velmora://settings"});
        ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); })) << app->output();
        pressChord(desktop->display(), {XK_Control_L, XK_f});
        typeText(desktop->display(), "export diagnostics");
        pressChord(desktop->display(), {XK_Return});
        ASSERT_TRUE(app->waitForLine("Settings search opened About", 15s)) << app->output();

        // "Export Diagnostics…" opens the sheet; its "Copy" takes the focus once the report is built.
        ASSERT_TRUE(focusOn("Export Diagnostics…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Export diagnostics"; })) << app->output();
        keepScreen("diagnostics-sheet");
        ASSERT_TRUE(focusOn("Copy")) << app->output();
        pressChord(desktop->display(), {XK_space});

        ASSERT_TRUE(waitUntil([&] {
            const auto text = clipboardTextWithXclip(desktop->name());
            if (text.find("\"crashReports\"") == std::string::npos) return false;
            document = nlohmann::json::parse(text, nullptr, false);
            return !document.is_discarded() && document.at("snapshot").value("generatedAt", "") != notAt;
        })) << clipboardTextWithXclip(desktop->name()) << "\n" << app->output();
    }
};

TEST_P(CrashRoadTest, TheCrashOfOneRunIsInTheDiagnosticsTheNextRunCopies) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xclip";
    const CrashKind kind = GetParam();

    ASSERT_TRUE(crashOnce(kind));
    ASSERT_TRUE(std::filesystem::exists(CrashHandler::recordPath(dataFolder())));

    // The next launch takes the record in as its initialisation completes.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Diagnostics: 1 crash(es)", 30s)) << app->output();
    EXPECT_FALSE(std::filesystem::exists(CrashHandler::recordPath(dataFolder())));
    const auto archived = CrashArchive::inDataFolder(dataFolder()).load();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].signal, kind.signal);
    EXPECT_EQ(archived[0].applicationVersion, BuildIdentity::version());
    // Its frames name the executable by the build id About shows the first 12 digits of.
    const auto file = ElfSymbolFile::open(executable);
    ASSERT_TRUE(file);
    const auto own = crashedThreadFrame(archived[0].callStack, [](const nlohmann::json& frame) {
        return frame.value("binaryName", "") == "velmora";
    });
    ASSERT_FALSE(own.is_null()) << archived[0].callStack;
    EXPECT_EQ(own.value("binaryUUID", ""), lowerHex(file->buildId()));
    // The crash was raised from the executable's own code, which its symbol table names.
    EXPECT_TRUE(crashedThreadNames(archived[0].callStack, "main")) << archived[0].callStack;

    nlohmann::json document;
    ASSERT_NO_FATAL_FAILURE(copyDiagnostics(document));

    const auto& reports = document.at("crashReports");
    ASSERT_EQ(reports.size(), 1u) << document.dump(2);
    EXPECT_EQ(reports[0].at("signal"), kind.signal);
    EXPECT_EQ(reports[0].at("applicationVersion"), archived[0].applicationVersion);
    const auto& snapshot = document.at("snapshot");
    EXPECT_EQ(snapshot.at("retainedCrashReportCount"), 1);
    EXPECT_EQ(snapshot.at("metricKitCrashes"), "1") << "the payload counts are the metrics sink's tally";
    EXPECT_GE(snapshot.at("metricKitPayloadsReceived").get<int>(), 1);
    EXPECT_EQ(snapshot.at("appVersion"), archived[0].applicationVersion);
    EXPECT_NE(snapshot.at("buildNumber"), "unknown") << "the build the About pane names";
    // Nothing of the data folder's location is in what the user shares.
    EXPECT_EQ(document.dump().find(data.path().string()), std::string::npos);

    ASSERT_TRUE(quit(*app)) << app->output();
}

// An ordinary run (no test switches) that another program kills with SIGSEGV: the next launch
// keeps the report it makes of the crash and About's diagnostics show it, the launch after that
// still shows it, and a second crash is added to it.
class OrdinaryCrashRoadTest : public CrashRoadTest {};

TEST_F(OrdinaryCrashRoadTest, AnOrdinaryRunKilledWithSegvStaysInTheDiagnosticsAcrossRestarts) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xclip";
    const auto killOnce = [&]() -> ::testing::AssertionResult {
        startOnDesktop();
        if (!app->waitForLine("Application initialization complete", 30s)) {
            return ::testing::AssertionFailure() << "no launch\n" << app->output();
        }
        app->signal(SIGSEGV);
        const auto status = app->waitForExit(30s);
        if (status != -SIGSEGV) {
            return ::testing::AssertionFailure() << "exit status " << (status ? std::to_string(*status) : "none");
        }
        return ::testing::AssertionSuccess();
    };

    ASSERT_TRUE(killOnce());
    ASSERT_TRUE(std::filesystem::exists(CrashHandler::recordPath(dataFolder())));

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Diagnostics: 1 crash(es)", 30s)) << app->output();
    EXPECT_FALSE(std::filesystem::exists(CrashHandler::recordPath(dataFolder())));
    nlohmann::json first;
    ASSERT_NO_FATAL_FAILURE(copyDiagnostics(first));
    ASSERT_EQ(first.at("crashReports").size(), 1u) << first.dump(2) << "\n" << app->output();
    const auto report = first.at("crashReports").at(0);
    EXPECT_EQ(report.at("signal"), SIGSEGV);
    EXPECT_EQ(report.at("applicationVersion"), BuildIdentity::version());
    EXPECT_EQ(first.at("snapshot").at("retainedCrashReportCount"), 1);
    EXPECT_EQ(first.at("snapshot").at("metricKitCrashes"), "1");
    EXPECT_EQ(first.at("snapshot").at("latestRetainedCrashAt"), report.at("receivedAt"));
    ASSERT_TRUE(quit(*app)) << app->output();

    // The launch after: nothing new to take in, the same report shown.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Application initialization complete", 30s)) << app->output();
    nlohmann::json second;
    ASSERT_NO_FATAL_FAILURE(copyDiagnostics(second, first.at("snapshot").at("generatedAt").get<std::string>()));
    ASSERT_EQ(second.at("crashReports").size(), 1u) << second.dump(2) << "\n" << app->output();
    EXPECT_EQ(second.at("crashReports").at(0), report);
    EXPECT_EQ(second.at("snapshot").at("retainedCrashReportCount"), 1);
    app->signal(SIGSEGV);
    ASSERT_EQ(app->waitForExit(30s), -SIGSEGV);

    // A second crash joins the first, oldest first.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Diagnostics: 2 crash(es)", 30s)) << app->output();
    nlohmann::json third;
    ASSERT_NO_FATAL_FAILURE(copyDiagnostics(third, second.at("snapshot").at("generatedAt").get<std::string>()));
    ASSERT_EQ(third.at("crashReports").size(), 2u) << third.dump(2) << "\n" << app->output();
    EXPECT_EQ(third.at("crashReports").at(0), report);
    EXPECT_EQ(third.at("snapshot").at("retainedCrashReportCount"), 2);
    EXPECT_EQ(third.at("snapshot").at("latestRetainedCrashAt"), third.at("crashReports").at(1).at("receivedAt"));
    ASSERT_TRUE(quit(*app)) << app->output();
}

// With crash-report consent on and a destination set, the crash of one run leaves through the
// crash reporter at the next launch without a question: one envelope at the relay with the
// crash's signal and call stack.
class AutomaticCrashReportRoadTest : public CrashRoadTest {};

TEST_F(AutomaticCrashReportRoadTest, TheNextLaunchSendsTheCrashToTheRelayWithoutAsking) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    LoopbackLogsCollector relay("/api/1234/envelope/");
    {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        CrashReportConsent::record(settings, true);
        settings.set(std::string(CrashReportingOptions::dsnKey), std::string("https://publickey42@localhost/1234"));
    }
    ASSERT_TRUE(crashOnce(CrashKind{"segv", "segv", SIGSEGV}));
    EXPECT_TRUE(relay.bodies().empty()) << "the crashing run had nothing to send";

    extraArguments = {"--testing", "--testing-egress-port=" + std::to_string(relay.port())};
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Handed 1 crash report(s) from the last run to the crash reporter.", 30s))
        << app->output();
    ASSERT_TRUE(waitUntil([&] { return !relay.bodies().empty(); })) << app->output();
    const std::string envelope = relay.bodies()[0];
    EXPECT_NE(envelope.find(R"("crash.signal":"11")"), std::string::npos) << envelope;
    EXPECT_NE(envelope.find(R"("filename":"call-stack.json")"), std::string::npos) << envelope;
    EXPECT_EQ(envelope.find(data.path().string()), std::string::npos) << "nothing of the data folder's location";
    EXPECT_EQ(app->count("Velmora quit unexpectedly"), 0u) << "consent on: no question";
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(relay.bodies().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashRoadTest,
                         ::testing::Values(CrashKind{"segv", "segv", SIGSEGV}, CrashKind{"abort", "abort", SIGABRT}),
                         [](const ::testing::TestParamInfo<CrashKind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora::testing
