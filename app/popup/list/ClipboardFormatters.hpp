#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

namespace velmora {

// The popup's relative copy times, in the user's locale and calendar.
namespace ClipboardFormatters {

// The copy time of a row: a past phrase in abbreviated units ("5 min. ago") once
// the date lies at least one second before `now` (the current time when absent),
// otherwise the present-moment word ("now"), also for a date later than `now`.
std::string relativeTime(Date date, std::optional<Date> now = std::nullopt);

// The same rule with full unit names and named phrases where the locale has them
// ("yesterday" rather than "1 day ago").
std::string namedRelativeTime(Date date, std::optional<Date> now = std::nullopt);

} // namespace ClipboardFormatters

} // namespace velmora
