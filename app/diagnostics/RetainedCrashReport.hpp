#pragma once

#include "platform/foundation/Dates.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One crash of this program that is kept on this computer: the version that crashed,
// the exception and signal numbers, and a compact call stack of at most 16384 bytes.
// Nothing else of the crash is kept (no message text, no device data, no clip).
struct RetainedCrashReport {
    static constexpr std::size_t callStackByteLimit = 16384;
    static constexpr std::size_t retainedReportLimit = 3;

    // A report before the sink dates it.
    struct Draft {
        std::string applicationVersion;
        std::optional<std::int64_t> exceptionType;
        std::optional<std::int64_t> exceptionCode;
        std::optional<std::int64_t> signal;
        std::string callStack;
        bool isCallStackTruncated = false;
        bool operator==(const Draft&) const = default;
    };

    struct StackFrame {
        std::string binaryUUID;
        std::optional<std::string> binaryName;
        std::uint64_t offsetIntoBinaryTextSegment = 0;
        std::uint64_t address = 0;
        bool operator==(const StackFrame&) const = default;
    };

    struct StackThread {
        bool isCrashed = false;
        std::vector<StackFrame> frames;
        bool operator==(const StackThread&) const = default;
    };

    struct Fitted {
        std::string text;
        bool wasTruncated = false;
        bool operator==(const Fitted&) const = default;
    };

    Date receivedAt;
    std::string applicationVersion;
    std::optional<std::int64_t> exceptionType;
    std::optional<std::int64_t> exceptionCode;
    std::optional<std::int64_t> signal;
    std::string callStack;
    bool isCallStackTruncated = false;

    bool operator==(const RetainedCrashReport&) const = default;

    static RetainedCrashReport fromDraft(Draft draft, Date receivedAt);

    // The threads of a call-stack text (compact or a byte cut of the service's text),
    // each frame in the order its object opens; nullopt when the scan finds none.
    // A single pass over the bytes that understands only the call-stack tree's keys.
    static std::optional<std::vector<StackThread>> threads(std::string_view callStack);

    // The text itself when it has at most `limit` bytes; otherwise its compact form
    // (crashed threads first, whole threads while they fit, or the leading frames of
    // the first), or else its longest prefix that does not end inside a character.
    static Fitted fitted(std::string_view text, std::size_t limit);

    // The newest `limit` reports by `receivedAt`, oldest first (a stable order for equal times).
    static std::vector<RetainedCrashReport> pruned(std::vector<RetainedCrashReport> reports, std::size_t limit);

    // A member of a report object that is missing or cannot be read. The crash archive
    // and the diagnostics document each answer it in their own way.
    struct JSONFieldError : std::invalid_argument {
        enum class Problem { missing, wrongType, notADate };
        JSONFieldError(std::string key, Problem problem);
        std::string key;
        Problem problem;
    };

    // The one JSON form of a report, shared by the crash archive and the diagnostics
    // document: "applicationVersion", "callStack", "isCallStackTruncated", "receivedAt"
    // (UTC ISO 8601 with whole seconds and "Z") and "exceptionCode", "exceptionType" and
    // "signal" only when present. Throws std::invalid_argument for a date with no text.
    nlohmann::json jsonObject() const;
    // Reads that form: every member but the three numbers is required and of its type; a
    // number that is absent or null is absent, any other must be a 64-bit integer.
    // Throws JSONFieldError naming the first member that fails (a value that is not an
    // object has none of them).
    static RetainedCrashReport fromJSONObject(const nlohmann::json& object);
};

} // namespace velmora
