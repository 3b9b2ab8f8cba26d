#pragma once

#include <string>

namespace velmora {

struct CrashReporterEvent;
struct CrashReporterSpan;
struct CrashReporterLogRecord;

// The reporter's items as the JSON text of its wire format: the field names beside each
// field of CrashReporterEvent.hpp and CrashReporterLogRecord.hpp, absent fields left out,
// addresses as "0x%016llx", times as seconds since 1970. What an envelope item carries.
// Throws std::invalid_argument for text that is not UTF-8.
struct CrashReporterJSON {
    static std::string encode(const CrashReporterEvent& event);
    static std::string encode(const CrashReporterSpan& span);
    static std::string encode(const CrashReporterLogRecord& record);
};

} // namespace velmora
