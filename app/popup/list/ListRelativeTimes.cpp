/*
 * Looks up a date's phrase by its seconds in a map that fills as dates are asked for, and goes
 * round the map when the reference times differ.
 */
#include "app/popup/list/ListRelativeTimes.hpp"

#include "app/popup/list/ClipboardFormatters.hpp"

#include <cmath>

namespace velmora {

std::string ListRelativeTimes::text(Date date) const {
    const double seconds = date.timeIntervalSinceReferenceDate();
    // NaN never equals itself, so as a key it would be missed on every ask and add another entry
    // each time.
    if (!std::isfinite(seconds)) return ClipboardFormatters::relativeTime(date, now_);
    if (const auto found = texts_.find(seconds); found != texts_.end()) return found->second;
    return texts_.emplace(seconds, ClipboardFormatters::relativeTime(date, now_)).first->second;
}

std::string ListRelativeTimes::relativeTime(Date date, Date now, const ListRelativeTimes* times) {
    if (times != nullptr && times->now() == now) return times->text(date);
    return ClipboardFormatters::relativeTime(date, now);
}

} // namespace velmora
