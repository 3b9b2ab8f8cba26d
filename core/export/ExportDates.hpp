#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>

// The dates of an archive's records, as its JSON writes and reads them.
namespace velmora::ExportDates {

// "1970-01-01T00:00:00.000Z": UTC, always three digits of milliseconds,
// rounded to the nearest millisecond with halves away from zero. Throws
// ExportCodingError for a date that is not finite or outside the years 0 to 9999.
std::string iso8601(Date date);
// The same instant rounded to whole milliseconds, halves away from zero.
Date wholeMilliseconds(Date date);
// Whether iso8601 writes the date: finite and, rounded, within the years 0 to 9999.
bool isWritten(Date date);
// The date rounded to whole milliseconds and pulled into the years iso8601
// writes: one before them is their first millisecond, one after them their
// last. A date that is not finite has no place in them: nullopt.
std::optional<Date> withinWrittenYears(Date date);
// Reads ISO 8601 extended text with or without a fraction and with a zone
// designator, rounded to whole milliseconds; throws ExportCodingError
// ("not an ISO 8601 date") otherwise.
Date parseDate(std::string_view text);

} // namespace velmora::ExportDates
