#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the program learns about its own failures, in batches: this desktop's stand-in
// for the system diagnostics service's payloads. Crash diagnostics come from the crash
// handler's record of the previous run (turned into a payload at launch), hangs from the
// hang watchdog. CPU and disk-write exceptions have no source here and stay 0.
struct CrashDiagnostic {
    // The call-stack tree as JSON text: {"callStackPerThread":true,"callStacks":[{
    // "threadAttributed":true,"callStackRootFrames":[{"address":..,"binaryName":..,
    // "binaryUUID":..,"offsetIntoBinaryTextSegment":..,"sampleCount":1,"subFrames":[..]}]}]}.
    std::string callStackTreeJSON;
    std::string applicationVersion;
    std::optional<std::int64_t> exceptionType;
    std::optional<std::int64_t> exceptionCode;
    std::optional<std::int64_t> signal;
    bool operator==(const CrashDiagnostic&) const = default;
};

struct DiagnosticPayload {
    // Absent lists are "the payload has no such list"; counts of the others only.
    std::optional<std::vector<CrashDiagnostic>> crashDiagnostics;
    std::optional<std::int64_t> hangDiagnostics;
    std::optional<std::int64_t> cpuExceptionDiagnostics;
    std::optional<std::int64_t> diskWriteExceptionDiagnostics;
    bool operator==(const DiagnosticPayload&) const = default;
};

} // namespace velmora
