#include "app/diagnostics/CrashReportOptions.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora {
namespace {

TEST(CrashReportingOptions, ADataSourceNameIsTrimmedAndPlaceholdersOrBlanksAreNone) {
    const struct {
        std::optional<std::string> raw;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"$(CRASH_REPORT_DSN)", std::nullopt},
        {"  $(CRASH_REPORT_DSN)\n", std::nullopt},
        {"https://k@o.example/42\n", "https://k@o.example/42"},
        {"\thttps://k@o.example/42 ", "https://k@o.example/42"},
        {"https://k@o.example/$(X)", "https://k@o.example/$(X)"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashReportingOptions::dsn(c.raw), c.expected) << c.raw.value_or("<absent>");
}

TEST(CrashReportingOptions, TheSettingsKeyTakesThePlaceOfTheBuildSettingAndMustBeText) {
    // This build configures no destination.
    EXPECT_EQ(CrashReportingOptions::buildSettingDSN(), "");
    EXPECT_EQ(CrashReportingOptions::dsn(*UserDefaults::makeInMemory()), std::nullopt);

    const auto named = UserDefaults::makeInMemory({{"CrashReportDSN", " https://k@o.example/7\n"}});
    EXPECT_EQ(CrashReportingOptions::dsn(*named), "https://k@o.example/7");
    const auto number = UserDefaults::makeInMemory({{"CrashReportDSN", 42}});
    EXPECT_EQ(CrashReportingOptions::dsn(*number), std::nullopt);
    const auto placeholder = UserDefaults::makeInMemory({{"CrashReportDSN", "$(CRASH_REPORT_DSN)"}});
    EXPECT_EQ(CrashReportingOptions::dsn(*placeholder), std::nullopt);
}

TEST(CrashReportingOptions, RelayedRewritesOnlyAnHTTPSNameWithAKeyAndOneNumericProject) {
    const std::string relay = "telemetry.velmora.example";
    const struct {
        const char* dsn;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://abc123@o99.ingest.example/42", "https://abc123@telemetry.velmora.example/crashes/42"},
        {"HTTPS://abc123@o99.ingest.example/42", "https://abc123@telemetry.velmora.example/crashes/42"},
        // Host, port, query and fragment are dropped; key and project byte for byte.
        {"https://Ab-C_9.x@h.example:8443/0042?x=1#f", "https://Ab-C_9.x@telemetry.velmora.example/crashes/0042"},
        // Empty path pieces are ignored.
        {"https://k@h.example//42/", "https://k@telemetry.velmora.example/crashes/42"},
        {"https://k@h.example/42//", "https://k@telemetry.velmora.example/crashes/42"},
        {"http://k@h.example/42", std::nullopt},
        {"ftp://k@h.example/42", std::nullopt},
        {"https://h.example/42", std::nullopt},
        {"https://@h.example/42", std::nullopt},
        {"https://k:secret@h.example/42", std::nullopt},
        {"https://k:@h.example/42", std::nullopt},
        {"https://k@h.example/", std::nullopt},
        {"https://k@h.example", std::nullopt},
        {"https://k@h.example/1/42", std::nullopt},
        {"https://k@h.example/4a2", std::nullopt},
        {"https://k@h.example/-1", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashReportingOptions::relayed(c.dsn, relay), c.expected) << c.dsn;
}

TEST(CrashReportingOptions, TheTwoModesSetTheReporterAsTheTableSays) {
    const auto automatic = CrashReportingOptions::make("d", CrashReportingOptions::Mode::automatic, "/cache", [] { return true; });
    const auto oneOff = CrashReportingOptions::make("d", CrashReportingOptions::Mode::oneOff, "/cache", [] { return true; });
    for (const auto* c : {&automatic, &oneOff}) {
        EXPECT_EQ(c->dsn, "d");
        EXPECT_EQ(c->cacheDirectory, "/cache");
        EXPECT_TRUE(c->uploadsThroughEgressGate);
        EXPECT_EQ(c->shutdownTimeSeconds, 0);
        EXPECT_EQ(c->maximumBreadcrumbs, 0u);
        EXPECT_EQ(c->applicationHangTimeoutSeconds, 0);
        EXPECT_TRUE(c->tracePropagationTargets.empty());
        EXPECT_FALSE(c->sendDefaultPersonalData || c->automaticSessionTracking || c->automaticBreadcrumbs ||
                     c->networkRequestTracking || c->captureFailedHTTPRequests || c->methodInterception ||
                     c->networkBreadcrumbs || c->memoryIntrospection || c->diagnosticsServiceIntake || c->metrics ||
                     c->clientReports || c->automaticPerformanceTracing || c->fileIOTracing ||
                     c->dataWriteInterception || c->fileManagerInterception || c->storeTracing || c->attachStackTrace);
    }
    EXPECT_EQ(automatic.tracesSampleRate, 1.0);
    EXPECT_TRUE(automatic.structuredLogs);
    EXPECT_TRUE(automatic.crashHandler);
    EXPECT_EQ(oneOff.tracesSampleRate, 0.0);
    EXPECT_FALSE(oneOff.structuredLogs);
    EXPECT_FALSE(oneOff.crashHandler);
}

CrashReporterEvent fatalEvent() {
    CrashReporterEvent event;
    event.level = CrashReporterLevel::fatal;
    event.message = "dropped by the scrubber";
    return event;
}

CrashReporterEvent listedTransaction() {
    CrashReporterEvent event;
    event.type = "transaction";
    event.transaction = "clipboardSync";
    return event;
}

CrashReporterSpan listedSpan() {
    CrashReporterSpan span;
    span.traceID = std::string(32, 'a');
    span.spanID = std::string(16, 'b');
    span.op = "http.client";
    return span;
}

CrashReporterLogRecord listedRecord() {
    CrashReporterLogRecord record;
    record.body = "Request failed before an answer";
    record.attributes = {{"velmora.log", true}};
    record.traceID = std::string(32, 'a');
    return record;
}

TEST(CrashReportingOptions, AutomaticHooksAskConsentAtEachItemAndRouteEventsByType) {
    std::atomic<bool> consent = true;
    std::atomic<int> asked = 0;
    const auto c = CrashReportingOptions::make("d", CrashReportingOptions::Mode::automatic, "/cache", [&] {
        ++asked;
        return consent.load();
    });
    const auto crash = c.beforeSend(fatalEvent());
    ASSERT_TRUE(crash);
    EXPECT_FALSE(crash->message);  // through the crash-event scrubber
    EXPECT_TRUE(c.beforeSend(listedTransaction()));
    // A transaction goes through the transaction scrubber (a crash event of no level would be dropped).
    CrashReporterEvent unnamedTransaction = listedTransaction();
    unnamedTransaction.transaction.reset();
    EXPECT_FALSE(c.beforeSend(unnamedTransaction));
    // Every other type, and none, goes through the crash-event scrubber.
    CrashReporterEvent typed = fatalEvent();
    typed.type = "Transaction";
    EXPECT_TRUE(c.beforeSend(typed));
    EXPECT_TRUE(c.beforeSendSpan(listedSpan()));
    EXPECT_TRUE(c.beforeSendLog(listedRecord()));
    EXPECT_EQ(asked.load(), 6);

    // Consent switched off before the reporter is stopped: nothing more leaves.
    consent = false;
    EXPECT_FALSE(c.beforeSend(fatalEvent()));
    EXPECT_FALSE(c.beforeSend(listedTransaction()));
    EXPECT_FALSE(c.beforeSendSpan(listedSpan()));
    EXPECT_FALSE(c.beforeSendLog(listedRecord()));
}

TEST(CrashReportingOptions, OneOffSendsOnlyScrubbedCrashEventsAndNeverAsksConsent) {
    bool asked = false;
    const auto c = CrashReportingOptions::make("d", CrashReportingOptions::Mode::oneOff, "/cache", [&] {
        asked = true;
        return false;
    });
    const auto crash = c.beforeSend(fatalEvent());
    ASSERT_TRUE(crash);
    EXPECT_FALSE(crash->message);
    EXPECT_FALSE(c.beforeSend(listedTransaction()));
    CrashReporterEvent info = fatalEvent();
    info.level = CrashReporterLevel::error;
    EXPECT_FALSE(c.beforeSend(info));  // by the scrubber, not the hook
    EXPECT_FALSE(c.beforeSendSpan(listedSpan()));
    EXPECT_FALSE(c.beforeSendLog(listedRecord()));
    EXPECT_FALSE(asked);
}

TEST(CrashReportingOptions, TheReportersLogLiesInTheCacheFolderUnderTheProgramsName) {
    using Env = CrashReportingOptions::Environment;
    const struct {
        Env environment;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {{"/c", "/h", std::nullopt, "com.velmora.app", "velmora"}, "/c/com.velmora.app/async.log"},
        {{std::nullopt, "/h", std::nullopt, "com.velmora.app", "velmora"}, "/h/.cache/com.velmora.app/async.log"},
        {{"relative", "/h", std::nullopt, "com.velmora.app", "velmora"}, "/h/.cache/com.velmora.app/async.log"},
        {{"/c", "/h", std::nullopt, std::nullopt, "velmora"}, "/c/velmora/async.log"},
        {{"/c", "/h", std::nullopt, "", "velmora"}, "/c/velmora/async.log"},
        {{"/c", "/h", std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {{"/c", "/h", "com.velmora.app", "com.velmora.app", "velmora"}, "/c/async.log"},
        {{std::nullopt, std::nullopt, std::nullopt, "com.velmora.app", "velmora"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CrashReportingOptions::sdkLogFile(c.environment), c.expected)
            << c.environment.cacheHome.value_or("-") << " " << c.environment.bundleIdentifier.value_or("-");
    }
}

} // namespace
} // namespace velmora
