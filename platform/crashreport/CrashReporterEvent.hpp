#pragma once

#include "platform/crashreport/CrashReporterValue.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The crash reporter's data model: only the fields that the before-send hooks read or
// write, by their roles; CrashReporterJSON writes them under the reporter's wire names
// (given beside each field). An absent field (nullopt) is not sent at all, which differs
// from an empty one. Addresses, ids and line numbers are numbers, never text.

enum class CrashReporterLevel { debug, info, warning, error, fatal };

// A span of a transaction ("op", "description", "data", "tags", "status", and the
// identifiers and times the reporter sets).
struct CrashReporterSpan {
    std::string traceID;                      // "trace_id": 32 lower-case hex digits
    std::string spanID;                       // "span_id": 16 lower-case hex digits
    std::optional<std::string> parentSpanID;  // "parent_span_id"
    std::optional<std::string> op;            // "op"
    std::optional<std::string> description;   // "description"
    std::optional<std::string> status;        // "status"
    CrashReporterObject data;                 // "data"
    std::map<std::string, std::string> tags;  // "tags"
    std::optional<bool> sampled;              // not sent: the reporter drops an unsampled span
    Date startTimestamp;                      // "start_timestamp"
    std::optional<Date> timestamp;            // "timestamp": absent while the span is open
    bool operator==(const CrashReporterSpan&) const = default;
};

struct CrashReporterFrame {
    std::optional<std::string> package;                // "package"
    std::optional<std::string> filename;               // "filename"
    std::optional<std::int64_t> lineNumber;            // "lineno"
    std::optional<std::uint64_t> instructionAddress;   // "instruction_addr", written "0x%016llx"
    std::optional<std::uint64_t> imageAddress;         // "image_addr", written "0x%016llx"
    std::optional<CrashReporterObject> vars;           // "vars"
    std::optional<std::string> contextLine;            // "context_line"
    std::optional<std::vector<std::string>> preContext;   // "pre_context"
    std::optional<std::vector<std::string>> postContext;  // "post_context"
    bool operator==(const CrashReporterFrame&) const = default;
};

struct CrashReporterStackTrace {
    std::vector<CrashReporterFrame> frames;                          // "frames"
    std::optional<std::map<std::string, std::uint64_t>> registers;   // "registers"
    bool operator==(const CrashReporterStackTrace&) const = default;
};

struct CrashReporterMechanism {
    std::optional<std::string> type;         // "type"
    std::optional<std::string> description;  // "description"
    std::optional<CrashReporterObject> data; // "data"
    bool operator==(const CrashReporterMechanism&) const = default;
};

struct CrashReporterException {
    std::optional<std::string> type;                     // "type"
    std::optional<std::string> value;                    // "value"
    std::optional<CrashReporterMechanism> mechanism;     // "mechanism"
    std::optional<CrashReporterStackTrace> stacktrace;   // "stacktrace"
    std::optional<std::int64_t> threadID;                // "thread_id"
    bool operator==(const CrashReporterException&) const = default;
};

struct CrashReporterThread {
    std::optional<std::int64_t> id;                      // "id"
    std::optional<bool> crashed;                         // "crashed"
    std::optional<CrashReporterStackTrace> stacktrace;   // "stacktrace"
    bool operator==(const CrashReporterThread&) const = default;
};

struct CrashReporterDebugImage {
    std::optional<std::string> type;             // "type"
    std::optional<std::string> debugID;          // "debug_id"
    std::optional<std::string> codeFile;         // "code_file"
    std::optional<std::uint64_t> imageAddress;   // "image_addr", written "0x%016llx"
    bool operator==(const CrashReporterDebugImage&) const = default;
};

struct CrashReporterBreadcrumb {
    std::optional<std::string> type;             // "type"
    std::optional<std::string> category;         // "category"
    std::optional<std::string> message;          // "message"
    std::optional<CrashReporterLevel> level;     // "level"
    std::optional<Date> timestamp;               // "timestamp"
    std::optional<CrashReporterObject> data;     // "data"
    bool operator==(const CrashReporterBreadcrumb&) const = default;
};

// A file sent with an event.
struct CrashReporterAttachment {
    std::string fileName;
    std::string contentType;
    Bytes data;
    bool operator==(const CrashReporterAttachment&) const = default;
};

// One event: a crash (or error) event, or a transaction when `type` is "transaction".
struct CrashReporterEvent {
    std::optional<std::string> type;                                  // "type"
    std::optional<CrashReporterLevel> level;                          // "level"
    std::optional<Date> timestamp;                                    // "timestamp"
    std::optional<std::string> message;                               // "message"
    std::optional<CrashReporterObject> user;                          // "user"
    std::optional<CrashReporterObject> request;                       // "request"
    std::optional<std::vector<CrashReporterBreadcrumb>> breadcrumbs;  // "breadcrumbs"
    std::optional<CrashReporterObject> extra;                         // "extra"
    std::optional<std::string> serverName;                            // "server_name"
    std::optional<std::string> release;                               // "release"
    std::optional<std::string> environment;                           // "environment"
    std::optional<std::map<std::string, CrashReporterObject>> contexts;  // "contexts"
    std::optional<std::map<std::string, std::string>> tags;           // "tags"
    std::optional<std::vector<CrashReporterException>> exceptions;    // "exception" ({"values": [...]})
    std::optional<std::vector<CrashReporterThread>> threads;          // "threads" ({"values": [...]})
    std::optional<CrashReporterStackTrace> stacktrace;                // "stacktrace"
    std::optional<std::vector<CrashReporterDebugImage>> debugImages;  // "debug_meta" ({"images": [...]})
    // Transactions only.
    std::optional<std::string> transaction;                           // "transaction"
    std::optional<Date> startTimestamp;                               // "start_timestamp"
    std::optional<std::vector<CrashReporterSpan>> spans;              // "spans"
    bool operator==(const CrashReporterEvent&) const = default;
};

} // namespace velmora
