/*
 * Places a date on a calendar day relative to a reference time and words that day for a header.
 * ClipboardListDateGroup::group() does the full calendar work; the memo calls it only when a date
 * falls outside the range remembered from the previous lookup. The label functions choose among
 * shared formats by band. Those formats are built on first use from the current calendar's zone
 * and locale and then kept, while groups are counted in whichever calendar the caller passes.
 */
#include "app/popup/list/ClipboardListDateGroup.hpp"

#include "app/popup/list/ListCalendar.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <unicode/dtptngen.h>
#include <unicode/timezone.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

std::string dateGroupDayKey(Date dayStart, const ListCalendar& calendar) {
    const auto fields = calendar.dayFields(dayStart);
    // Without calendar fields the key is empty; otherwise it is zero-padded, so 7 March 2024 gives
    // "2024-03-07".
    if (!fields) return {};
    std::array<char, 48> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", fields->year, fields->month, fields->day);
    return buffer.data();
}

// A shared date format in the user's zone and locale; none when ICU could not make one.
class DateGroupLabelFormat {
public:
    explicit DateGroupLabelFormat(std::unique_ptr<DateFormatter> format) : format_(std::move(format)) {}
    // A missing format yields an empty string, so the label functions need no check of their own.
    std::string format(Date date) const { return format_ ? format_->format(date) : std::string(); }

private:
    std::unique_ptr<DateFormatter> format_;
};

std::string dateGroupLocaleName() { return ListCalendar::current().locale().getName(); }

std::string dateGroupZoneID() {
    icu::UnicodeString id;
    ListCalendar::current().timeZone().getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// A format from a skeleton ("EEEEMMMMd"): the locale decides the order of the
// fields and the punctuation between them.
std::unique_ptr<DateFormatter> dateGroupSkeletonFormat(const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(ListCalendar::current().locale(), status));
    if (U_FAILURE(status) || !generator) return nullptr;
    // For "MMMMd", US English gives "MMMM d" and German "d. MMMM".
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    std::string patternText;
    pattern.toUTF8String(patternText);
    // A standard exception from the formatter becomes null here, so it does not escape through the
    // static initialisers below into the code asking for a label.
    try {
        return std::make_unique<DateFormatter>(patternText, dateGroupLocaleName(), dateGroupZoneID());
    } catch (const std::exception&) {
        return nullptr;
    }
}

const DateGroupLabelFormat& dateGroupWeekdayFormat() {
    // Made once, on the first call; the empty result of a failed attempt is kept as well.
    static const DateGroupLabelFormat format(dateGroupSkeletonFormat("EEEE"));
    return format;
}

const DateGroupLabelFormat& dateGroupWeekdayAndDateFormat() {
    static const DateGroupLabelFormat format(dateGroupSkeletonFormat("EEEEMMMMd"));
    return format;
}

const DateGroupLabelFormat& dateGroupMonthAndDayFormat() {
    static const DateGroupLabelFormat format(dateGroupSkeletonFormat("MMMMd"));
    return format;
}

const DateGroupLabelFormat& dateGroupAbsoluteDateFormat() {
    // The lambda is run at once and gives the static's initialiser a place for its try block.
    static const DateGroupLabelFormat format([]() -> std::unique_ptr<DateFormatter> {
        try {
            return std::make_unique<DateFormatter>(DateFormatter::Style::longStyle, DateFormatter::Style::none,
                                                   dateGroupLocaleName(), dateGroupZoneID());
        } catch (const std::exception&) {
            return nullptr;
        }
    }());
    return format;
}

} // namespace

std::string_view rawValue(ClipboardListDateGroup::Band band) {
    switch (band) {
    case ClipboardListDateGroup::Band::today: return "today";
    case ClipboardListDateGroup::Band::yesterday: return "yesterday";
    case ClipboardListDateGroup::Band::weekday: return "weekday";
    case ClipboardListDateGroup::Band::earlier: return "earlier";
    }
    return "today";
}

template <>
std::optional<ClipboardListDateGroup::Band> fromRawValue<ClipboardListDateGroup::Band>(std::string_view raw) {
    using Band = ClipboardListDateGroup::Band;
    return memberWithRawValue<Band>({Band::today, Band::yesterday, Band::weekday, Band::earlier}, raw);
}

ClipboardListDateGroup ClipboardListDateGroup::group(Date date, Date now, const ListCalendar& calendar) {
    const auto nowStart = calendar.startOfDay(now);
    const auto dateStart = calendar.startOfDay(date);
    std::optional<int> days;
    // Counting between day starts ignores elapsed hours: a clip from 23:50 seen at 00:10 is one
    // day back and becomes yesterday.
    if (nowStart && dateStart) days = calendar.daysBetween(*dateStart, *nowStart);

    ClipboardListDateGroup result;
    // Dates on later days and dates that cannot be counted take the reference day's start too, so
    // they compare equal to today's other clips and share their header.
    if (!days || *days < 1) {
        result.band = Band::today;
        result.dayStart = nowStart.value_or(now);
    } else {
        // A count exists here, so `dateStart` has a value. Counts of 1, 2, 6 and 7 give yesterday,
        // weekday, weekday and earlier.
        result.band = *days == 1 ? Band::yesterday : *days > 6 ? Band::earlier : Band::weekday;
        result.dayStart = *dateStart;
    }
    result.dayKey = dateGroupDayKey(result.dayStart, calendar);
    return result;
}

ClipboardListDateGroupMemo::ClipboardListDateGroupMemo(Date now, const ListCalendar& calendar)
    : now_(now), calendar_(&calendar) {}

ClipboardListDateGroup ClipboardListDateGroupMemo::group(Date date) {
    // The range is half-open: a date exactly at `until` starts the next day and gets a lookup of
    // its own.
    if (last_ && last_->from <= date && (!last_->until || date < *last_->until)) return last_->group;

    ++calendarLookups_;
    ClipboardListDateGroup found = ClipboardListDateGroup::group(date, now_, *calendar_);
    if (found.band == ClipboardListDateGroup::Band::today) {
        // No end is set because later days also count as today: with a reference time on the 10th,
        // a date on the 12th is answered from memory.
        last_ = Remembered{found, found.dayStart, std::nullopt};
    } else if (const auto interval = calendar_->dayInterval(date)) {
        last_ = Remembered{found, interval->first, interval->second};
    } else {
        // Without the bounds of this day nothing can be reused, so the next date is looked up in
        // full.
        last_.reset();
    }
    return found;
}

namespace ClipboardListDateGroupLabel {

std::string title(const ClipboardListDateGroup& group) {
    switch (group.band) {
    case ClipboardListDateGroup::Band::today: return "Today";
    case ClipboardListDateGroup::Band::yesterday: return "Yesterday";
    case ClipboardListDateGroup::Band::weekday: return dateGroupWeekdayFormat().format(group.dayStart);
    case ClipboardListDateGroup::Band::earlier: return dateGroupAbsoluteDateFormat().format(group.dayStart);
    }
    return {};
}

// Adds what the title leaves out: "Today" and "Yesterday" name no date, a weekday name lacks month
// and day, and the long date needs no addition.
std::optional<std::string> detail(const ClipboardListDateGroup& group) {
    switch (group.band) {
    case ClipboardListDateGroup::Band::today:
    case ClipboardListDateGroup::Band::yesterday: return dateGroupWeekdayAndDateFormat().format(group.dayStart);
    case ClipboardListDateGroup::Band::weekday: return dateGroupMonthAndDayFormat().format(group.dayStart);
    case ClipboardListDateGroup::Band::earlier: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ClipboardListDateGroupLabel

} // namespace velmora

// Mixes in the same three fields that equality compares, so equal groups hash alike. A field taken
// out of the comparison has to leave this function too, or equal groups could land in different
// buckets.
std::size_t std::hash<velmora::ClipboardListDateGroup>::operator()(
    const velmora::ClipboardListDateGroup& group) const noexcept {
    std::size_t seed = std::hash<std::string_view>{}(velmora::rawValue(group.band));
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<double>{}(group.dayStart.timeIntervalSinceReferenceDate()));
    mix(std::hash<std::string>{}(group.dayKey));
    return seed;
}
