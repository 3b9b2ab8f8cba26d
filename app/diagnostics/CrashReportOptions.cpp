/*
 * Settles where crash reports go and with what settings the reporter runs. A raw data-source name
 * is trimmed and vetted by dsn, can be rewritten by relayed to point at a relay host, and goes
 * into make, which fills in a configuration for one mode. The callbacks that make installs ask for
 * consent in automatic mode and then hand spans, log records and events to the scrubbers, where
 * the filtering rules live. Apart from that, sdkLogFile derives a log path from a snapshot of
 * environment variables.
 */
#include "app/diagnostics/CrashReportOptions.hpp"

#include "app/diagnostics/CrashReportScrubber.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <cstdlib>

// A build that has a crash-report destination names it here (-DVELMORA_CRASH_REPORT_DSN=...).
#ifndef VELMORA_CRASH_REPORT_DSN
#define VELMORA_CRASH_REPORT_DSN ""
#endif
#ifndef VELMORA_CRASH_REPORT_RELAY_HOST
#define VELMORA_CRASH_REPORT_RELAY_HOST ""
#endif

namespace velmora {

namespace {

bool optionsIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Tells an unset variable from an empty one: unset gives none, while empty gives an empty string
// that the caller has to test for. The value is copied because the buffer behind getenv can change
// when the environment does.
std::optional<std::string> optionsVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

} // namespace

std::string_view CrashReportingOptions::buildSettingDSN() { return VELMORA_CRASH_REPORT_DSN; }

std::optional<std::string> CrashReportingOptions::relayHost() {
    const std::string_view host = VELMORA_CRASH_REPORT_RELAY_HOST;
    // An empty setting stands for no relay. It must not reach relayed, which puts the host into
    // its result without checking it.
    if (host.empty()) return std::nullopt;
    return std::string(host);
}

std::optional<std::string> CrashReportingOptions::dsn(const std::optional<std::string>& rawValue) {
    if (!rawValue) return std::nullopt;
    // Trimming only moves the ends of a view over rawValue; the text is copied once, on return. A
    // name with a space before it and a line break after it comes back without both, and text that
    // is all blanks ends up empty and gives none.
    std::string_view text = *rawValue;
    while (!text.empty() && optionsIsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && optionsIsBlank(text.back())) text.remove_suffix(1);
    if (text.empty() || text.starts_with("$(")) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> CrashReportingOptions::dsn(const UserDefaults& defaults) {
    // A stored value settles the matter even when it yields nothing: a number, or text that is
    // blank, gives none and does not fall back to the build setting. Storing blank text therefore
    // switches off a destination that the build names.
    if (const auto stored = defaults.objectForKey(std::string(dsnKey))) {
        const auto* text = stored->getIf<std::string>();
        return text ? dsn(*text) : std::nullopt;
    }
    return dsn(std::string(buildSettingDSN()));
}

std::optional<std::string> CrashReportingOptions::relayed(std::string_view dsn, std::string_view relayHost) {
    const auto url = UrlComponents::parse(dsn);
    if (!url) return std::nullopt;
    if (url->lowercasedScheme() != "https") return std::nullopt;
    if (!url->user || url->user->empty()) return std::nullopt;
    if (url->password) return std::nullopt;
    std::optional<std::string_view> project;
    std::string_view path = url->path;
    // Walks the path piece by piece, skipping empty pieces, so leading, trailing and doubled
    // slashes do not count. "/42/" yields the project 42, while "/a/42" is refused when its second
    // piece turns up.
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (piece.empty()) continue;
        if (project) return std::nullopt;
        project = piece;
    }
    // The test for a missing project has to come first, since project is dereferenced after it. A
    // piece is never empty here, so all_of cannot pass for want of characters.
    if (!project || !std::all_of(project->begin(), project->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Only the key and the project survive from the parsed URL; its host and whatever else it
    // carried are left behind. Key k and project 42 with relay host r end in k@r/crashes/42.
    return "https://" + *url->user + "@" + std::string(relayHost) + "/crashes/" + std::string(*project);
}

CrashReporterConfiguration CrashReportingOptions::make(std::string dsn, Mode mode,
                                                       const std::filesystem::path& cacheDirectory,
                                                       std::function<bool()> mayDeliver) {
    const bool automatic = mode == Mode::automatic;
    CrashReporterConfiguration configuration;
    configuration.dsn = std::move(dsn);
    configuration.cacheDirectory = cacheDirectory;
    configuration.uploadsThroughEgressGate = true;
    configuration.shutdownTimeSeconds = 0;
    configuration.sendDefaultPersonalData = false;
    configuration.automaticSessionTracking = false;
    configuration.automaticBreadcrumbs = false;
    configuration.networkRequestTracking = false;
    configuration.captureFailedHTTPRequests = false;
    configuration.methodInterception = false;
    // Returns nothing for whatever breadcrumb it is given, in both modes, in addition to the limit
    // of 0 set further down.
    configuration.beforeBreadcrumb = [](CrashReporterBreadcrumb) -> std::optional<CrashReporterBreadcrumb> {
        return std::nullopt;
    };
    configuration.tracesSampleRate = automatic ? 1.0 : 0.0;
    configuration.structuredLogs = automatic;
    configuration.tracePropagationTargets.clear();
    if (automatic) {
        // Each callback holds its own copy of mayDeliver and calls it per item, not once here, so
        // an answer that changes after the reporter has started applies to the next item. An empty
        // function counts as a refusal.
        configuration.beforeSendSpan = [mayDeliver](CrashReporterSpan span) -> std::optional<CrashReporterSpan> {
            if (!mayDeliver || !mayDeliver()) return std::nullopt;
            return RequestSpanScrubber::scrub(std::move(span));
        };
        configuration.beforeSendLog = [mayDeliver](CrashReporterLogRecord record) -> std::optional<CrashReporterLogRecord> {
            if (!mayDeliver || !mayDeliver()) return std::nullopt;
            return TelemetryLogFilter::filter(std::move(record));
        };
        configuration.beforeSend = [mayDeliver](CrashReporterEvent event) -> std::optional<CrashReporterEvent> {
            if (!mayDeliver || !mayDeliver()) return std::nullopt;
            // Transactions and crash events have different allow-lists. CrashEventScrubber would
            // refuse anything below fatal level and strip the transaction name, so the split has
            // to be made before scrubbing.
            if (event.type == "transaction") return TransactionScrubber::scrub(std::move(event));
            return CrashEventScrubber::scrub(std::move(event));
        };
    } else {
        configuration.beforeSendSpan = [](CrashReporterSpan) -> std::optional<CrashReporterSpan> { return std::nullopt; };
        configuration.beforeSendLog = [](CrashReporterLogRecord) -> std::optional<CrashReporterLogRecord> {
            return std::nullopt;
        };
        // The user has approved this one report, so consent is not asked, yet the crash event is
        // scrubbed just as in automatic mode. Transactions are dropped, in line with the zero
        // sample rate.
        configuration.beforeSend = [](CrashReporterEvent event) -> std::optional<CrashReporterEvent> {
            if (event.type == "transaction") return std::nullopt;
            return CrashEventScrubber::scrub(std::move(event));
        };
    }
    configuration.maximumBreadcrumbs = 0;
    configuration.networkBreadcrumbs = false;
    configuration.memoryIntrospection = false;
    configuration.diagnosticsServiceIntake = false;
    configuration.metrics = false;
    configuration.clientReports = false;
    configuration.automaticPerformanceTracing = false;
    configuration.fileIOTracing = false;
    configuration.dataWriteInterception = false;
    configuration.fileManagerInterception = false;
    configuration.storeTracing = false;
    configuration.attachStackTrace = false;
    configuration.applicationHangTimeoutSeconds = 0;
    configuration.crashHandler = automatic;
    return configuration;
}

CrashReportingOptions::Environment CrashReportingOptions::Environment::current() {
    Environment environment;
    environment.cacheHome = optionsVariable("XDG_CACHE_HOME");
    environment.home = optionsVariable("HOME");
    environment.sandboxID = optionsVariable("FLATPAK_ID");
    // bundleIdentifier keeps its default from the struct, so this name is used only where a caller
    // clears or empties that one.
    environment.executableName = "velmora";
    return environment;
}

std::optional<std::filesystem::path> CrashReportingOptions::sdkLogFile(const Environment& environment) {
    std::optional<std::filesystem::path> caches;
    // An empty or relative XDG_CACHE_HOME is passed over, and HOME then has to meet the same test.
    // With neither usable there is no log file.
    if (environment.cacheHome && !environment.cacheHome->empty() &&
        std::filesystem::path(*environment.cacheHome).is_absolute()) {
        caches = std::filesystem::path(*environment.cacheHome);
    } else if (environment.home && !environment.home->empty() && std::filesystem::path(*environment.home).is_absolute()) {
        caches = std::filesystem::path(*environment.home) / ".cache";
    }
    if (!caches) return std::nullopt;
    // Only the presence of the variable counts here, so an empty FLATPAK_ID also selects the path
    // without a program folder.
    if (environment.sandboxID) return *caches / "async.log";
    // The first non-empty name wins. With HOME at /home/u, no XDG_CACHE_HOME and the default
    // identifier, the result is /home/u/.cache/com.velmora.app/async.log.
    for (const auto* name : {&environment.bundleIdentifier, &environment.executableName}) {
        if (*name && !(*name)->empty()) return *caches / **name / "async.log";
    }
    return std::nullopt;
}

} // namespace velmora
