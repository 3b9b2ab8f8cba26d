#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace velmora {

// A Gregorian calendar in one time zone, over ICU: days start at local
// midnight (or at the first instant of the day where a zone skips midnight),
// and adding days follows the wall clock, so across a daylight-saving change
// a day is not always 24 hours. One calendar may be used from several threads.
class Calendar {
public:
    struct DayComponents {
        int year = 0;
        int month = 0; // 1 to 12
        int day = 0;   // 1 to 31
        bool operator==(const DayComponents&) const = default;
    };

    // `timeZone` is an IANA id ("Europe/Berlin", "UTC"); empty means the system
    // zone. An unknown zone throws std::invalid_argument.
    explicit Calendar(const std::string& timeZone = {});
    ~Calendar();
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    // The user's calendar: the system time zone as it is now.
    static std::shared_ptr<const Calendar> current();
    // The Gregorian calendar in UTC.
    static const Calendar& gregorianUTC();

    // The first instant of the day that holds `date`; absent when ICU cannot say.
    std::optional<Date> startOfDay(Date date) const;
    // `date` moved by `days` calendar days, keeping its wall-clock time.
    std::optional<Date> addingDays(Date date, int days) const;
    // The first instant of that day. Out-of-range fields are not normalised:
    // a day that does not exist (2023-02-29) gives no date.
    std::optional<Date> startOfDay(int year, int month, int day) const;
    std::optional<DayComponents> components(Date date) const;

private:
    mutable Mutex mutex_;
    std::unique_ptr<icu::Calendar> calendar_ GUARDED_BY(mutex_);
};

} // namespace velmora
