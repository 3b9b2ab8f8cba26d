#pragma once

#include "platform/diagnostics/DiagnosticPayload.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

struct CrashRecord;

// The launch-time half of the crash handler: turns the record the previous run left
// (CrashHandler) into a crash diagnostic.
class CrashRecordIntake {
public:
    // Takes the records earlier runs left in the data folder (the last run's, and those
    // set aside by runs that crashed before taking theirs in), oldest first and at most
    // `maximumPendingRecords` of the newest; older ones are removed unread. Each is read
    // (at most CrashRecord::maximumRecordBytes, links not followed) and removed whatever
    // it holds, so a bad record is met once; a leftover partial record is removed unread.
    // A record that cannot be read or is refused is logged (with the reason) and left
    // out; nothing here throws.
    static constexpr std::size_t maximumPendingRecords = 3;
    static std::vector<CrashDiagnostic> takePendingCrashes(const std::filesystem::path& dataFolder);

    // The diagnostic for one record. Each frame names its object by file name (never the
    // folder it lies in) and build id, with its offset from the object's load address;
    // when the object's file on disk still has the recorded build id, the frame also
    // carries the function's name under "symbol". Frames outside every recorded object
    // carry their address only. Exception type stays absent (this system has none);
    // the exception code is the signal's si_code.
    static CrashDiagnostic diagnostic(const CrashRecord& record);
};

} // namespace velmora
