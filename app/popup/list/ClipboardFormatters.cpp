#include "app/popup/list/ClipboardFormatters.hpp"

#include "app/popup/list/ListCalendar.hpp"
#include "platform/runtime/Mutex.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

namespace {

// One ICU relative formatter shared for the process, behind a lock.
class SharedRelativeFormatter {
public:
    enum class Wording { numeric, named };

    SharedRelativeFormatter(UDateRelativeDateTimeFormatterStyle style, Wording wording) : wording_(wording) {
        UErrorCode status = U_ZERO_ERROR;
        formatter_ = std::make_unique<icu::RelativeDateTimeFormatter>(
            ListCalendar::current().locale(), nullptr, style, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) formatter_.reset();
    }

    // `offset` units away from the reference: negative in the past.
    std::string format(double offset, URelativeDateTimeUnit unit) const {
        if (!formatter_) return {};
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        {
            MutexLock lock(mutex_);
            if (wording_ == Wording::numeric)
                formatter_->formatNumeric(offset, unit, text, status);
            else
                formatter_->format(offset, unit, text, status);
        }
        if (U_FAILURE(status)) return {};
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    Wording wording_;
    mutable Mutex mutex_;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter_ PT_GUARDED_BY(mutex_);
};

const SharedRelativeFormatter& relativeDateFormatter() {
    static const SharedRelativeFormatter formatter(UDAT_STYLE_SHORT, SharedRelativeFormatter::Wording::numeric);
    return formatter;
}

const SharedRelativeFormatter& nowFormatter() {
    static const SharedRelativeFormatter formatter(UDAT_STYLE_SHORT, SharedRelativeFormatter::Wording::named);
    return formatter;
}

const SharedRelativeFormatter& namedRelativeFormatter() {
    static const SharedRelativeFormatter formatter(UDAT_STYLE_LONG, SharedRelativeFormatter::Wording::named);
    return formatter;
}

// `date`, at least a second before `now`, relative to `now` in the largest
// calendar unit that is not zero. Absent when the calendar cannot place the dates.
std::optional<std::string> relativePhrase(const SharedRelativeFormatter& formatter, Date date, Date now) {
    const auto difference = ListCalendar::current().difference(now, date);
    if (!difference) return std::nullopt;
    const std::pair<int, URelativeDateTimeUnit> units[] = {
        {difference->years, UDAT_REL_UNIT_YEAR},   {difference->months, UDAT_REL_UNIT_MONTH},
        {difference->weeks, UDAT_REL_UNIT_WEEK},   {difference->days, UDAT_REL_UNIT_DAY},
        {difference->hours, UDAT_REL_UNIT_HOUR},   {difference->minutes, UDAT_REL_UNIT_MINUTE},
        {difference->seconds, UDAT_REL_UNIT_SECOND},
    };
    for (const auto& [count, unit] : units) {
        if (count != 0) return formatter.format(count, unit);
    }
    // Whole milliseconds can leave a second just short; it has passed all the same.
    return formatter.format(-1, UDAT_REL_UNIT_SECOND);
}

std::string relativeTimeWith(const SharedRelativeFormatter& past, const SharedRelativeFormatter& present, Date date,
                             std::optional<Date> now) {
    const Date reference = now.value_or(Date::now());
    // Written so that a date that is not finite also reads as the present moment.
    if (reference.timeIntervalSince(date) >= 1.0) {
        if (auto phrase = relativePhrase(past, date, reference)) return std::move(*phrase);
    }
    return present.format(0, UDAT_REL_UNIT_SECOND);
}

} // namespace

namespace ClipboardFormatters {

std::string relativeTime(Date date, std::optional<Date> now) {
    return relativeTimeWith(relativeDateFormatter(), nowFormatter(), date, now);
}

std::string namedRelativeTime(Date date, std::optional<Date> now) {
    return relativeTimeWith(namedRelativeFormatter(), namedRelativeFormatter(), date, now);
}

} // namespace ClipboardFormatters

} // namespace velmora
