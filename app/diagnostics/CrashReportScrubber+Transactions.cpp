#include "app/diagnostics/CrashReportScrubber.hpp"

#include "app/diagnostics/CrashReportScrubberShapes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {

namespace {

// The request surfaces whose requests are traced, and the account flows, stages and
// outcomes, by their raw values.
constexpr std::array<std::string_view, 3> tracedSurfaceNames{"clipboardSync", "accountIdentity", "usageTelemetry"};
constexpr std::array<std::string_view, 2> accountFlowNames{"account.sign_in", "account.unlock"};
constexpr std::array<std::string_view, 4> accountStageNames{"auth_srp", "bootstrap", "kdf_unwrap", "device_register"};
constexpr std::array<std::string_view, 3> accountOutcomeNames{"ok", "cancelled", "failed"};

template <std::size_t N>
bool spanNameIsListed(const std::array<std::string_view, N>& names, std::string_view value) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

template <std::size_t N>
bool spanValueIsListed(const std::array<std::string_view, N>& names, const CrashReporterValue& value) {
    const std::string* text = value.getIf<std::string>();
    return text && spanNameIsListed(names, *text);
}

// The value shapes of the data entries that may stay on a span or in a trace context.
bool spanDataValueHasShape(std::string_view key, const CrashReporterValue& value) {
    if (key == "http.response.status_code") return value.is<std::int64_t>();
    const std::string* text = value.getIf<std::string>();
    if (!text) return false;
    if (key == "http.request.method") return CrashReportFieldShapes::isHTTPMethod(*text);
    if (key == "server.address") return CrashReportFieldShapes::isHostName(*text);
    if (key == "account.outcome") return spanNameIsListed(accountOutcomeNames, *text);
    if (key == "account.stage") return spanNameIsListed(accountStageNames, *text);
    return false;
}

void keepListedSpanData(CrashReporterObject& data, const std::set<std::string, std::less<>>& allowed) {
    std::erase_if(data, [&allowed](const auto& entry) {
        return !allowed.contains(entry.first) || !spanDataValueHasShape(entry.first, entry.second);
    });
}

} // namespace

std::string_view TransactionScrubber::expectedOperation(Kind kind) {
    return kind == Kind::tracedRequest ? "http.client" : "account.auth";
}

const CrashReportContextAllowList& TransactionScrubber::allowedContext() {
    static const CrashReportContextAllowList list = [] {
        CrashReportContextAllowList result = CrashEventScrubber::allowedContext();
        result["trace"] = {"trace_id", "span_id", "op", "status", "data"};
        return result;
    }();
    return list;
}

CrashReporterObject TransactionScrubber::filterData(Kind kind, const CrashReporterObject& data) {
    CrashReporterObject result;
    if (kind == Kind::tracedRequest) {
        for (const auto& [key, value] : data) {
            if (RequestSpanScrubber::allowedData().contains(key) && spanDataValueHasShape(key, value)) {
                result.emplace(key, value);
            }
        }
        return result;
    }
    if (const auto outcome = data.find("account.outcome");
        outcome != data.end() && spanValueIsListed(accountOutcomeNames, outcome->second)) {
        result.emplace(outcome->first, outcome->second);
    }
    return result;
}

std::optional<CrashReporterEvent> TransactionScrubber::scrub(CrashReporterEvent event) {
    if (!event.transaction) return std::nullopt;
    Kind kind;
    if (spanNameIsListed(tracedSurfaceNames, *event.transaction)) {
        kind = Kind::tracedRequest;
    } else if (spanNameIsListed(accountFlowNames, *event.transaction)) {
        kind = Kind::accountFlow;
    } else {
        return std::nullopt;
    }

    event.user.reset();
    event.message.reset();
    event.breadcrumbs.reset();
    event.request.reset();
    event.extra.reset();
    event.serverName.reset();
    event.tags.reset();
    event.exceptions.reset();
    event.threads.reset();
    event.stacktrace.reset();
    event.debugImages.reset();
    if (event.type && *event.type != "transaction") event.type.reset();
    if (event.release && !CrashReportFieldShapes::isRelease(*event.release)) event.release.reset();
    if (event.environment && !CrashReportFieldShapes::isEnvironment(*event.environment)) event.environment.reset();

    if (event.contexts) {
        CrashReportContexts contexts = CrashEventScrubber::keepingWellFormedTrace(
            CrashEventScrubber::filteredContext(*event.contexts, allowedContext()));
        if (const auto trace = contexts.find("trace"); trace != contexts.end()) {
            CrashReporterObject& entries = trace->second;
            if (const auto data = entries.find("data"); data != entries.end()) {
                const auto* map = data->second.getIf<CrashReporterObject>();
                CrashReporterObject filtered = map ? filterData(kind, *map) : CrashReporterObject{};
                if (filtered.empty()) {
                    entries.erase(data);
                } else {
                    data->second = std::move(filtered);
                }
            }
            if (const auto op = entries.find("op"); op != entries.end()) {
                const std::string* text = op->second.getIf<std::string>();
                if (!text || *text != expectedOperation(kind)) entries.erase(op);
            }
        }
        event.contexts = std::move(contexts);
    }
    return event;
}

const std::set<std::string, std::less<>>& RequestSpanScrubber::allowedData() {
    static const std::set<std::string, std::less<>> keys{"http.request.method", "server.address",
                                                         "http.response.status_code"};
    return keys;
}

const std::set<std::string, std::less<>>& RequestSpanScrubber::allowedTransactionData() {
    static const std::set<std::string, std::less<>> keys{"account.outcome"};
    return keys;
}

const std::set<std::string, std::less<>>& RequestSpanScrubber::allowedStageData() {
    static const std::set<std::string, std::less<>> keys{"account.stage", "account.outcome"};
    return keys;
}

std::optional<CrashReporterSpan> RequestSpanScrubber::scrub(CrashReporterSpan span) {
    // A span whose identifiers are not the reporter's own shape is not the reporter's span.
    if (!CrashEventScrubber::isHex(span.traceID, 32) || !CrashEventScrubber::isHex(span.spanID, 16)) return std::nullopt;
    if (span.parentSpanID && !CrashEventScrubber::isHex(*span.parentSpanID, 16)) span.parentSpanID.reset();
    if (span.status && !CrashReportFieldShapes::isSpanStatus(*span.status)) span.status.reset();

    if (span.op == "http.client") {
        keepListedSpanData(span.data, allowedData());
        span.tags.clear();
        span.description.reset();
        return span;
    }
    if (span.op == "account.stage") {
        if (!span.description || !spanNameIsListed(accountStageNames, *span.description)) return std::nullopt;
        const std::string stage = *span.description;
        keepOnlyListedStage(span, stage);
        span.description = stage;
        return span;
    }
    return std::nullopt;
}

void RequestSpanScrubber::keepOnlyListed(CrashReporterSpan& span) {
    keepListedSpanData(span.data, allowedData());
    span.tags.clear();
}

void RequestSpanScrubber::keepOnlyListedTransaction(CrashReporterSpan& span) {
    keepListedSpanData(span.data, allowedTransactionData());
    span.tags.clear();
    span.description.reset();
}

void RequestSpanScrubber::keepOnlyListedStage(CrashReporterSpan& span, std::optional<std::string_view> expectedStage) {
    keepListedSpanData(span.data, allowedStageData());
    if (const auto stage = span.data.find("account.stage"); stage != span.data.end() && expectedStage) {
        if (*stage->second.getIf<std::string>() != *expectedStage) span.data.erase(stage);
    }
    span.tags.clear();
}

bool TraceSample::traceIDInSample(std::string_view traceID) {
    if (traceID.size() != 32) return false;
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < traceID.size(); ++i) {
        char c = traceID[i];
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        if (i >= 32 - 14) tail = (tail << 4) | static_cast<std::uint64_t>(digit);
    }
    return tail > 68454714336031539ULL;
}

} // namespace velmora
