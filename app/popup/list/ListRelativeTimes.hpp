#pragma once

#include "platform/foundation/Dates.hpp"

#include <string>
#include <unordered_map>

namespace velmora {

// The rows' copy times relative to the list's one reference time, each worked out
// once: a list is drawn many times over (every paint, every row's spoken label)
// while its reference time stays, and a row's phrase changes only when the list is
// given a newer reference time. Used on the main executor only.
class ListRelativeTimes {
public:
    explicit ListRelativeTimes(Date now) : now_(now) {}

    Date now() const { return now_; }
    // ClipboardFormatters::relativeTime(date, now()), worked out on the first ask for
    // `date` and kept for the later ones.
    std::string text(Date date) const;
    // `date` relative to `now`: from `times` when it was made for `now`, else worked out.
    static std::string relativeTime(Date date, Date now, const ListRelativeTimes* times);

private:
    Date now_;
    // By the date's seconds; dates that are not finite are worked out each time.
    mutable std::unordered_map<double, std::string> texts_;
};

} // namespace velmora
