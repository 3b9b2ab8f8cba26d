/*
 * Turns an event, a span or a log record into JSON text in two steps: a builder copies the fields
 * into a json tree, then dumpReporterJSON writes that tree out. The builders nest, so an event
 * calls the stack trace, span and free-form value helpers for its parts. Nothing is shared between
 * calls, and the input is only read. Text encoding is checked in the final dump, so a bad string
 * anywhere in the tree makes the whole encode call throw and no partial text is returned.
 */
#include "platform/crashreport/CrashReporterJSON.hpp"

#include "platform/crashreport/CrashReporterEvent.hpp"
#include "platform/crashreport/CrashReporterLogRecord.hpp"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace velmora {

namespace {

using nlohmann::json;

// Pads to sixteen hex digits, so 0x1000 becomes "0x0000000000001000". The longest result is 18
// characters and a terminator, which fits the 24-byte buffer. Addresses travel as text because
// many JSON readers hold numbers as doubles, which lose exactness above 2^53.
std::string reporterAddressText(std::uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, address);
    return text;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new level here. The return after it serves only a value outside the enumeration.
const char* reporterLevelName(CrashReporterLevel level) {
    switch (level) {
        case CrashReporterLevel::debug: return "debug";
        case CrashReporterLevel::info: return "info";
        case CrashReporterLevel::warning: return "warning";
        case CrashReporterLevel::error: return "error";
        case CrashReporterLevel::fatal: return "fatal";
    }
    return "error";
}

// Log records use their own scale: it has "trace", and it spells the fourth level "warn" where
// events use "warning". The two name tables are therefore not interchangeable.
const char* reporterLogLevelName(CrashReporterLogLevel level) {
    switch (level) {
        case CrashReporterLogLevel::trace: return "trace";
        case CrashReporterLogLevel::debug: return "debug";
        case CrashReporterLogLevel::info: return "info";
        case CrashReporterLogLevel::warn: return "warn";
        case CrashReporterLogLevel::error: return "error";
        case CrashReporterLogLevel::fatal: return "fatal";
    }
    return "error";
}

// Visits the variant and calls itself for the elements of arrays and maps, so the recursion goes
// as deep as the value is nested. Scalars take the last branch and keep their kind: the integer 3
// stays an integer, and a double stays a floating-point number. A double that is NaN or infinite
// is dumped by the library as null.
json reporterValueJSON(const CrashReporterValue& value) {
    return std::visit(
        [](const auto& held) -> json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, CrashReporterValue::Array>) {
                // Starting from json::array() matters for an empty list: a default json is null,
                // and with no push_back it would be written as null instead of []. The other
                // json::array() and json::object() starts in these builders work the same way.
                json array = json::array();
                for (const auto& element : held) array.push_back(reporterValueJSON(element));
                return array;
            } else if constexpr (std::is_same_v<T, CrashReporterValue::Object>) {
                json object = json::object();
                for (const auto& [key, element] : held) object[key] = reporterValueJSON(element);
                return object;
            } else {
                return held;
            }
        },
        value.storage());
}

json reporterObjectJSON(const CrashReporterObject& object) {
    json result = json::object();
    for (const auto& [key, value] : object) result[key] = reporterValueJSON(value);
    return result;
}

// An unset optional adds no key at all, while a set one is written even if its content is empty: a
// message holding "" gives "message":"". Fields that need conversion first, such as addresses,
// levels, times and free-form maps, are tested by hand in the builders.
template <typename T>
void putIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Keeps the frames in the order the trace holds them. "frames" is written even when there are
// none, whereas "registers" appears only when the optional is set.
json stackTraceJSON(const CrashReporterStackTrace& trace) {
    json frames = json::array();
    for (const auto& frame : trace.frames) {
        json f = json::object();
        putIfPresent(f, "package", frame.package);
        putIfPresent(f, "filename", frame.filename);
        putIfPresent(f, "lineno", frame.lineNumber);
        // The json type would accept the raw integer as well, so an address passed through
        // putIfPresent would compile but come out as a decimal number.
        if (frame.instructionAddress) f["instruction_addr"] = reporterAddressText(*frame.instructionAddress);
        if (frame.imageAddress) f["image_addr"] = reporterAddressText(*frame.imageAddress);
        if (frame.vars) f["vars"] = reporterObjectJSON(*frame.vars);
        putIfPresent(f, "context_line", frame.contextLine);
        putIfPresent(f, "pre_context", frame.preContext);
        putIfPresent(f, "post_context", frame.postContext);
        frames.push_back(std::move(f));
    }
    // The double braces make an object: the library reads a list whose elements are all pairs
    // starting with a string as keys and values. With single braces this would be the array
    // ["frames", [...]].
    json result = {{"frames", std::move(frames)}};
    if (trace.registers) {
        json registers = json::object();
        for (const auto& [name, value] : *trace.registers) registers[name] = reporterAddressText(value);
        result["registers"] = std::move(registers);
    }
    return result;
}

// The two identifiers and the start time are written unconditionally, even when an identifier is
// empty.
json spanJSON(const CrashReporterSpan& span) {
    json result = {{"trace_id", span.traceID}, {"span_id", span.spanID},
                   {"start_timestamp", span.startTimestamp.timeIntervalSince1970()}};
    putIfPresent(result, "parent_span_id", span.parentSpanID);
    putIfPresent(result, "op", span.op);
    putIfPresent(result, "description", span.description);
    putIfPresent(result, "status", span.status);
    // The span's data and tags are plain maps, not optionals, so emptiness decides whether the key
    // appears. An event differs: its tags or extra, once set, are written as {} even when empty.
    if (!span.data.empty()) result["data"] = reporterObjectJSON(span.data);
    if (!span.tags.empty()) result["tags"] = span.tags;
    if (span.timestamp) result["timestamp"] = span.timestamp->timeIntervalSince1970();
    return result;
}

// Each optional part of the event becomes one key, and an event with nothing set gives {}. The
// order of the statements does not affect the text, since nlohmann::json keeps object keys sorted.
json eventJSON(const CrashReporterEvent& event) {
    json result = json::object();
    putIfPresent(result, "type", event.type);
    if (event.level) result["level"] = reporterLevelName(*event.level);
    if (event.timestamp) result["timestamp"] = event.timestamp->timeIntervalSince1970();
    putIfPresent(result, "message", event.message);
    if (event.user) result["user"] = reporterObjectJSON(*event.user);
    if (event.request) result["request"] = reporterObjectJSON(*event.request);
    if (event.breadcrumbs) {
        json values = json::array();
        for (const auto& crumb : *event.breadcrumbs) {
            json c = json::object();
            putIfPresent(c, "type", crumb.type);
            putIfPresent(c, "category", crumb.category);
            putIfPresent(c, "message", crumb.message);
            if (crumb.level) c["level"] = reporterLevelName(*crumb.level);
            if (crumb.timestamp) c["timestamp"] = crumb.timestamp->timeIntervalSince1970();
            if (crumb.data) c["data"] = reporterObjectJSON(*crumb.data);
            values.push_back(std::move(c));
        }
        // Breadcrumbs, exceptions and threads are lists wrapped in an object under "values", and
        // debug images likewise under "images". Spans below are a bare array.
        result["breadcrumbs"] = {{"values", std::move(values)}};
    }
    if (event.extra) result["extra"] = reporterObjectJSON(*event.extra);
    putIfPresent(result, "server_name", event.serverName);
    putIfPresent(result, "release", event.release);
    putIfPresent(result, "environment", event.environment);
    if (event.contexts) {
        json contexts = json::object();
        for (const auto& [name, context] : *event.contexts) contexts[name] = reporterObjectJSON(context);
        result["contexts"] = std::move(contexts);
    }
    if (event.tags) result["tags"] = *event.tags;
    if (event.exceptions) {
        json values = json::array();
        for (const auto& exception : *event.exceptions) {
            json e = json::object();
            putIfPresent(e, "type", exception.type);
            putIfPresent(e, "value", exception.value);
            // The mechanism is written as soon as it is set, so one without any fields gives
            // "mechanism":{}.
            if (exception.mechanism) {
                json m = json::object();
                putIfPresent(m, "type", exception.mechanism->type);
                putIfPresent(m, "description", exception.mechanism->description);
                if (exception.mechanism->data) m["data"] = reporterObjectJSON(*exception.mechanism->data);
                e["mechanism"] = std::move(m);
            }
            if (exception.stacktrace) e["stacktrace"] = stackTraceJSON(*exception.stacktrace);
            putIfPresent(e, "thread_id", exception.threadID);
            values.push_back(std::move(e));
        }
        result["exception"] = {{"values", std::move(values)}};
    }
    if (event.threads) {
        json values = json::array();
        for (const auto& thread : *event.threads) {
            json t = json::object();
            putIfPresent(t, "id", thread.id);
            putIfPresent(t, "crashed", thread.crashed);
            if (thread.stacktrace) t["stacktrace"] = stackTraceJSON(*thread.stacktrace);
            values.push_back(std::move(t));
        }
        result["threads"] = {{"values", std::move(values)}};
    }
    if (event.stacktrace) result["stacktrace"] = stackTraceJSON(*event.stacktrace);
    if (event.debugImages) {
        json images = json::array();
        for (const auto& image : *event.debugImages) {
            json i = json::object();
            putIfPresent(i, "type", image.type);
            putIfPresent(i, "debug_id", image.debugID);
            putIfPresent(i, "code_file", image.codeFile);
            if (image.imageAddress) i["image_addr"] = reporterAddressText(*image.imageAddress);
            images.push_back(std::move(i));
        }
        result["debug_meta"] = {{"images", std::move(images)}};
    }
    putIfPresent(result, "transaction", event.transaction);
    if (event.startTimestamp) result["start_timestamp"] = event.startTimestamp->timeIntervalSince1970();
    if (event.spans) {
        json spans = json::array();
        // Spans inside an event go through the same builder as a span encoded alone, so a change
        // to spanJSON alters both outputs.
        for (const auto& span : *event.spans) spans.push_back(spanJSON(span));
        result["spans"] = std::move(spans);
    }
    return result;
}

// With its default settings, dump() throws type_error when a string or a key holds bytes that are
// not valid UTF-8. It is translated here so that callers need not know the JSON library; other
// exceptions, such as a failed allocation, pass through unchanged.
std::string dumpReporterJSON(const json& value) {
    try {
        return value.dump();
    } catch (const json::type_error&) {
        throw std::invalid_argument("a crash-reporter item holds text that is not UTF-8");
    }
}

} // namespace

std::string CrashReporterJSON::encode(const CrashReporterEvent& event) { return dumpReporterJSON(eventJSON(event)); }

std::string CrashReporterJSON::encode(const CrashReporterSpan& span) { return dumpReporterJSON(spanJSON(span)); }

// Wraps each attribute in an object that names its type beside its value, so the integer 503
// becomes {"type":"integer","value":503}. "attributes" is present even when the record has none,
// and only "span_id" is optional.
std::string CrashReporterJSON::encode(const CrashReporterLogRecord& record) {
    json attributes = json::object();
    for (const auto& [name, value] : record.attributes) {
        attributes[name] = std::visit(
            [](const auto& held) -> json {
                using T = std::decay_t<decltype(held)>;
                // The type comparison relies on decay_t above: held is a const reference, and
                // without stripping that no branch would match and everything would be labelled
                // "double". A kind added to the attribute variant would also fall into that last
                // branch, so it needs one of its own.
                if constexpr (std::is_same_v<T, bool>) return {{"type", "boolean"}, {"value", held}};
                else if constexpr (std::is_same_v<T, std::string>) return {{"type", "string"}, {"value", held}};
                else if constexpr (std::is_same_v<T, std::int64_t>) return {{"type", "integer"}, {"value", held}};
                else return {{"type", "double"}, {"value", held}};
            },
            value);
    }
    json result = {{"timestamp", record.timestamp.timeIntervalSince1970()},
                   {"trace_id", record.traceID},
                   {"level", reporterLogLevelName(record.level)},
                   {"body", record.body},
                   {"attributes", std::move(attributes)}};
    if (record.spanID) result["span_id"] = *record.spanID;
    return dumpReporterJSON(result);
}

} // namespace velmora
