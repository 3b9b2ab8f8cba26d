#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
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
};

} // namespace velmora
