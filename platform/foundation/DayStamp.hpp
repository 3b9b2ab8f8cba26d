#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace velmora {

class DateFormatter;

// The day a moment falls on in one time zone, written "yyyy-MM-dd" with Latin
// digits, exactly as ICU writes that pattern in the POSIX locale ("2024-03-05").
// The day is worked out from the zone's offset at that moment, so that naming a
// file after the day needs neither ICU's date format nor the calendar and
// locale data it loads (two megabytes of ICU's pages in a program of its own,
// less beside what the list's calendar loads anyway). Moments before
// 1583 (ICU's calendar is Julian before the Gregorian reform) or after 9999, or
// not finite, go to ICU's own formatter, made when first needed. One stamp may
// be used from several threads.
class DayStamp {
public:
    // `timeZone` is an IANA id ("Europe/Berlin", "UTC"); empty means the
    // system's zone, read now. An unknown time zone throws std::invalid_argument.
    explicit DayStamp(const std::string& timeZone = {});
    ~DayStamp();
    DayStamp(const DayStamp&) = delete;
    DayStamp& operator=(const DayStamp&) = delete;

    std::string format(Date date) const;

private:
    std::string formattedByICU(Date date) const REQUIRES(mutex_);

    std::string timeZoneID_;
    mutable Mutex mutex_;
    // ICU zones cache their rules on first use: read under the lock.
    std::unique_ptr<icu::TimeZone> zone_ GUARDED_BY(mutex_);
    mutable std::unique_ptr<DateFormatter> icuFormatter_ GUARDED_BY(mutex_);
};

} // namespace velmora
