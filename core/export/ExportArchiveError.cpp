/*
 * Turns an error code, and for a version mismatch the number read, into a log text and two stored
 * values that callers can compare. The message is built for the base class before those members
 * are set, so the case name comes from a static function that needs only the code.
 */
#include "core/export/ExportArchiveError.hpp"

namespace velmora {

ExportArchiveError::ExportArchiveError(Code code) : ExportArchiveError(code, 0) {}

// A version of 2 gives "export archive: unsupportedVersion(2)"; other codes leave the number out
// of the text.
ExportArchiveError::ExportArchiveError(Code code, std::int64_t version)
    : std::runtime_error(code == Code::unsupportedVersion
                             ? "export archive: unsupportedVersion(" + std::to_string(version) + ")"
                             : "export archive: " + caseName(code)),
      code_(code), version_(version) {}

ExportArchiveError ExportArchiveError::unsupportedVersion(std::int64_t version) {
    return ExportArchiveError(Code::unsupportedVersion, version);
}

std::string ExportArchiveError::caseName(Code code) {
    switch (code) {
        case Code::unsupportedVersion: return "unsupportedVersion";
        case Code::notAnExport: return "notAnExport";
        case Code::unsupportedParameters: return "unsupportedParameters";
        case Code::passwordRequired: return "passwordRequired";
        case Code::notPasswordProtected: return "notPasswordProtected";
        case Code::emptyPassword: return "emptyPassword";
        case Code::wrongPasswordOrDamaged: return "wrongPasswordOrDamaged";
        case Code::damaged: return "damaged";
        case Code::cutShort: return "cutShort";
        case Code::countMismatch: return "countMismatch";
        case Code::recordTooLarge: return "recordTooLarge";
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return "unknown";
}

} // namespace velmora
