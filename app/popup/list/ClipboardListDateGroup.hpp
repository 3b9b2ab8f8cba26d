#pragma once

#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ListCalendar;

// The calendar day a clip belongs to in the date-sorted list, and how that day is
// named relative to the list's reference time. Every day is a group of its own;
// the band only picks the wording of the day's header.
struct ClipboardListDateGroup {
    // Whole calendar days between the clip's day and the reference day:
    // today (fewer than 1, a later day, or no count), yesterday (1),
    // weekday (2 to 6), earlier (7 or more).
    enum class Band { today, yesterday, weekday, earlier };

    Band band = Band::today;
    // Start of the group's day; for today, the start of the reference day.
    Date dayStart;
    // The day of `dayStart` in the calendar used, "%04d-%02d-%02d".
    std::string dayKey;

    // The group of `date` relative to `now`, counted in `calendar`.
    static ClipboardListDateGroup group(Date date, Date now, const ListCalendar& calendar);

    bool operator==(const ClipboardListDateGroup&) const = default;
};

std::string_view rawValue(ClipboardListDateGroup::Band band);
template <>
std::optional<ClipboardListDateGroup::Band> fromRawValue<ClipboardListDateGroup::Band>(std::string_view raw);

// Finds the groups of many clips in date order with one calendar lookup per
// distinct day: it remembers the last group and the time range it covers. Lives
// for one rebuild of the list; built afresh with the next reference time.
class ClipboardListDateGroupMemo {
public:
    // `calendar` must outlive the memo.
    ClipboardListDateGroupMemo(Date now, const ListCalendar& calendar);

    // The same group as ClipboardListDateGroup::group(date, now, calendar).
    ClipboardListDateGroup group(Date date);
    // Groups computed in full so far (dates outside the remembered range).
    int calendarLookups() const { return calendarLookups_; }

private:
    struct Remembered {
        ClipboardListDateGroup group;
        Date from;
        // Absent: every later date belongs to the group.
        std::optional<Date> until;
    };

    Date now_;
    const ListCalendar* calendar_;
    std::optional<Remembered> last_;
    int calendarLookups_ = 0;
};

// The texts of a date header, formatted from the group's day start in the user's
// calendar, time zone and locale.
namespace ClipboardListDateGroupLabel {
// "Today", "Yesterday", the weekday name, or the long date of an earlier day.
std::string title(const ClipboardListDateGroup& group);
// Weekday and date for today and yesterday, month and day for a weekday, none
// for an earlier day.
std::optional<std::string> detail(const ClipboardListDateGroup& group);
} // namespace ClipboardListDateGroupLabel

} // namespace velmora

template <>
struct std::hash<velmora::ClipboardListDateGroup> {
    std::size_t operator()(const velmora::ClipboardListDateGroup& group) const noexcept;
};
