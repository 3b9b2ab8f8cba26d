/*
 * Cuts a crash event down to listed fields with recognised shapes, and holds the helpers that the
 * transaction and log scrubbers share. Scrubbing is by allow-list: contexts and tags must be
 * listed by key and pass a shape test, and file paths shrink to a checked file name. In scrub, the
 * stacks of a MetricKit report are first compared with a thread count stored in the event's extra
 * data, which has to happen before that data is removed. The event is edited in place, so most
 * failed checks cost one field; only a level other than fatal drops the event.
 */
#include "app/diagnostics/CrashReportScrubber.hpp"

#include "platform/crashreport/CrashReportFieldShapes.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

constexpr std::string_view metricKitThreadsKey = "velmora.metrickit.threads";

// The value shapes of the context entries that may stay, by context and key.
bool crashContextValueHasShape(std::string_view context, std::string_view key, const CrashReporterValue& value) {
    // Null when the value is not text. Only the trace context's data entry may be an object; the
    // other entries need text, or have their identifiers checked later.
    const std::string* text = value.getIf<std::string>();
    if (context == "trace") {
        if (key == "trace_id" || key == "span_id") return true;  // checked by keepingWellFormedTrace
        if (key == "data") return value.is<CrashReporterObject>();
        if (!text) return false;
        if (key == "op") return CrashReportFieldShapes::isToken(*text);
        if (key == "status") return CrashReportFieldShapes::isSpanStatus(*text);
        return false;
    }
    if (!text) return false;
    if (context == "app") return key == "app_version" ? CrashReportFieldShapes::isVersion(*text)
                                                      : CrashReportFieldShapes::isToken(*text);
    if (context == "device") return CrashReportFieldShapes::isArchitecture(*text);
    if (context == "os") return CrashReportFieldShapes::isToken(*text);
    return false;
}

bool crashTagValueHasShape(std::string_view key, std::string_view value) {
    // The caller has already matched the key against allowedTagKeys, so whatever gets past the
    // first two tests is one of the three numeric tags.
    if (key == "crash.app_version") return CrashReportFieldShapes::isVersion(value);
    if (key == "crash.call_stack_truncated") return value == "yes" || value == "no";
    // "crash.exception_type", "crash.exception_code", "crash.signal": a decimal number or "none".
    if (value == "none") return true;
    std::string_view digits = value;
    if (digits.starts_with('-')) digits.remove_prefix(1);
    // The limit applies after the sign is removed, and 20 digits are enough for any 64-bit number.
    // "-11" passes with the digits 11; "-", "+5" and "0x1" do not.
    return !digits.empty() && digits.size() <= 20 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool crashExceptionTypeIsKnown(std::string_view type) {
    static constexpr std::array<std::string_view, 6> types{"MetricKitCrash", "SIGSEGV", "SIGBUS",
                                                           "SIGILL",         "SIGFPE",  "SIGABRT"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool crashMechanismTypeIsKnown(std::string_view type) { return type == "metrickit" || type == "signal"; }

void keepFileNameShape(std::optional<std::string>& field) {
    if (!field) return;
    // The folders are cut off before the shape is tested, so a home folder's name in a path does
    // not stay. A last component of the wrong shape clears the field.
    std::string name = CrashReportFieldShapes::lastPathComponent(*field);
    if (CrashReportFieldShapes::isBinaryOrSourceFileName(name)) {
        field = std::move(name);
    } else {
        field.reset();
    }
}

void scrubCrashStackTrace(CrashReporterStackTrace& trace) {
    // Leaves the registers present but empty, whatever they held, where the fields below are made
    // absent.
    trace.registers.emplace();
    for (auto& frame : trace.frames) {
        keepFileNameShape(frame.package);
        keepFileNameShape(frame.filename);
        frame.vars.reset();
        frame.contextLine.reset();
        frame.preContext.reset();
        frame.postContext.reset();
    }
}

} // namespace

const CrashReportContextAllowList& CrashEventScrubber::allowedContext() {
    // The trace entry lists identifiers only; transactions widen it in their own copy. A key added
    // here also needs a case in crashContextValueHasShape, which otherwise refuses its value or
    // tests it by the context's default shape.
    static const CrashReportContextAllowList list{
        {"app", {"app_version", "app_build"}},
        {"device", {"arch"}},
        {"os", {"name", "version", "build"}},
        {"trace", {"trace_id", "span_id"}},
    };
    return list;
}

const std::set<std::string, std::less<>>& CrashEventScrubber::allowedTagKeys() {
    static const std::set<std::string, std::less<>> keys{"crash.app_version", "crash.exception_type",
                                                         "crash.exception_code", "crash.signal",
                                                         "crash.call_stack_truncated"};
    return keys;
}

bool CrashEventScrubber::isHex(std::string_view value, std::size_t length) {
    // The length must match exactly and letters must be lowercase, so "ab12" passes for 4 while
    // "AB12" and "ab1" fail.
    return value.size() == length &&
           std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool CrashEventScrubber::isHex(const CrashReporterValue* value, std::size_t length) {
    if (!value) return false;
    const std::string* text = value->getIf<std::string>();
    return text && isHex(*text, length);
}

CrashReportContexts CrashEventScrubber::filteredContext(const CrashReportContexts& contexts,
                                                        const CrashReportContextAllowList& allowed) {
    CrashReportContexts result;
    // Goes through the allowed names rather than the event's, so an unlisted context is never
    // looked at. A context in which nothing qualifies is left out altogether.
    for (const auto& [name, keys] : allowed) {
        const auto found = contexts.find(name);
        if (found == contexts.end()) continue;
        CrashReporterObject kept;
        for (const auto& [key, value] : found->second) {
            if (keys.contains(key) && crashContextValueHasShape(name, key, value)) kept.emplace(key, value);
        }
        if (!kept.empty()) result.emplace(name, std::move(kept));
    }
    return result;
}

CrashReportContexts CrashEventScrubber::keepingWellFormedTrace(CrashReportContexts contexts) {
    const auto trace = contexts.find("trace");
    if (trace == contexts.end()) return contexts;
    CrashReporterObject& entries = trace->second;
    // Erases just the failing identifier; a missing one is no failure.
    const auto check = [&entries](std::string_view key, std::size_t length) {
        const auto found = entries.find(key);
        if (found != entries.end() && !isHex(&found->second, length)) entries.erase(found);
    };
    check("trace_id", 32);
    check("span_id", 16);
    // Comes last because entries refers into this element and must not be used once it is erased.
    if (entries.empty()) contexts.erase(trace);
    return contexts;
}

std::optional<CrashReporterEvent> CrashEventScrubber::scrub(CrashReporterEvent event) {
    if (event.level != CrashReporterLevel::fatal) return std::nullopt;

    // Read first, since removeUnkeptEventFields clears the extra data further down. It stays empty
    // when the entry is missing or is not an integer.
    std::optional<std::int64_t> expectedThreadCount;
    if (event.extra) {
        if (const auto found = event.extra->find(metricKitThreadsKey); found != event.extra->end()) {
            if (const auto* count = found->second.getIf<std::int64_t>()) expectedThreadCount = *count;
        }
    }

    if (event.exceptions) {
        const auto metricKit = std::find_if(event.exceptions->begin(), event.exceptions->end(), [](const auto& e) {
            return e.mechanism && e.mechanism->type == "metrickit";
        });
        if (metricKit != event.exceptions->end()) {
            // A missing count or missing threads also counts as a mismatch. With a stored count of
            // 7 and 8 threads on the event, the threads, the images and every stack are removed,
            // as they may not be those of the reported crash; the exceptions themselves stay
            // without them.
            const bool threadsMatch = expectedThreadCount && event.threads &&
                                      static_cast<std::int64_t>(event.threads->size()) == *expectedThreadCount;
            if (!threadsMatch) {
                event.threads.reset();
                event.stacktrace.reset();
                event.debugImages.reset();
                for (auto& exception : *event.exceptions) {
                    exception.stacktrace.reset();
                    exception.threadID.reset();
                }
            }
        }
    }

    removeUnkeptEventFields(event, "event");
    // A crash event is never a transaction: nothing of one rides along.
    event.transaction.reset();
    event.startTimestamp.reset();
    event.spans.reset();

    if (event.contexts) event.contexts = keepingWellFormedTrace(filteredContext(*event.contexts, allowedContext()));

    if (event.tags) {
        // The key is tested first, because crashTagValueHasShape treats a key it does not name as
        // numeric.
        std::erase_if(*event.tags, [](const auto& tag) {
            return !allowedTagKeys().contains(tag.first) || !crashTagValueHasShape(tag.first, tag.second);
        });
    }

    if (event.exceptions) {
        for (auto& exception : *event.exceptions) {
            // The free text of an exception is removed whatever it says. Type and mechanism type
            // stay only when they are among the fixed names.
            exception.value.reset();
            if (exception.type && !crashExceptionTypeIsKnown(*exception.type)) exception.type.reset();
            if (exception.mechanism) {
                exception.mechanism->description.reset();
                exception.mechanism->data.reset();
                if (exception.mechanism->type && !crashMechanismTypeIsKnown(*exception.mechanism->type)) {
                    exception.mechanism->type.reset();
                }
            }
            if (exception.stacktrace) scrubCrashStackTrace(*exception.stacktrace);
        }
    }

    // Stacks can sit in exceptions, in threads and on the event itself, and each place needs its
    // own pass. A new place for a stack would have to be added here.
    if (event.threads) {
        for (auto& thread : *event.threads) {
            if (thread.stacktrace) scrubCrashStackTrace(*thread.stacktrace);
        }
    }
    if (event.stacktrace) scrubCrashStackTrace(*event.stacktrace);

    if (event.debugImages) {
        for (auto& image : *event.debugImages) {
            // An image keeps its place in the list even if its name, type and debug ID are all
            // cleared.
            keepFileNameShape(image.codeFile);
            if (image.type && *image.type != "macho" && *image.type != "elf") image.type.reset();
            if (image.debugID && !CrashReportFieldShapes::isDebugIdentifier(*image.debugID)) image.debugID.reset();
        }
    }
    return event;
}

// Shared by crash events and transactions; expectedType is the one type the caller accepts.
// Another type is cleared rather than the event refused, and an absent one stays absent. Release
// and environment stay only in their known shapes.
void CrashEventScrubber::removeUnkeptEventFields(CrashReporterEvent& event, std::string_view expectedType) {
    event.user.reset();
    event.message.reset();
    event.breadcrumbs.reset();
    event.request.reset();
    event.extra.reset();
    event.serverName.reset();
    if (event.type && *event.type != expectedType) event.type.reset();
    if (event.release && !CrashReportFieldShapes::isRelease(*event.release)) event.release.reset();
    if (event.environment && !CrashReportFieldShapes::isEnvironment(*event.environment)) event.environment.reset();
}

} // namespace velmora
