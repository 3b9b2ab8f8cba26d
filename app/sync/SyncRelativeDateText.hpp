#pragma once

#include "platform/foundation/Dates.hpp"

#include <string>

namespace velmora {

// Relative times for the sync status ("now", "1 minute ago", "in 5 minutes",
// "yesterday"): named phrases where the locale has them, full unit names, in the
// largest unit that is not zero (seconds, minutes, hours, days, weeks, months of
// 30 days, years of 365 days), counted towards zero.
namespace SyncRelativeDateText {

// `date` relative to `now`, in `locale` (an ICU id such as "en_US"; empty: the
// process's locale). The C and POSIX locales read as US English. An unknown locale
// or a date that is not finite reads as the present moment.
std::string format(Date date, Date now, const std::string& locale = {});

} // namespace SyncRelativeDateText

} // namespace velmora
