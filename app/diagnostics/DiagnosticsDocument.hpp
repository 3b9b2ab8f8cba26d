#pragma once

#include "app/diagnostics/DiagnosticsSnapshot.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The unit in which diagnostics leave the program: a snapshot with the
// retained crash reports, under a version of its own. Built for one display,
// one feedback message or one problem report.
struct DiagnosticsDocument {
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::size_t crashReportLimit = 3;

    std::int64_t documentSchemaVersion = currentSchemaVersion;
    DiagnosticsSnapshot snapshot;
    std::vector<DiagnosticsCrashEntry> crashReports; // at most 3, oldest first

    bool operator==(const DiagnosticsDocument&) const = default;

    // Version 1 around the snapshot, the reports cut to the newest 3.
    static DiagnosticsDocument make(DiagnosticsSnapshot snapshot, std::vector<DiagnosticsCrashEntry> reports);

    // The JSON text: sorted keys at every level, pretty-printed with
    // `"key" : value`, dates as whole-second UTC ISO 8601, "/" escaped.
    // Throws FoundationJSONWriter::EncodingError (or std::invalid_argument
    // for a date that has no text) when a value cannot be written.
    std::string encodedForDisplay() const;

    // Reads the same form back; throws std::invalid_argument on a missing or
    // mistyped member.
    static DiagnosticsDocument decode(const std::string& text);
};

} // namespace velmora
