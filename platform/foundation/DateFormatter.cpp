/*
 * Builds an ICU date format once, from a pair of styles or from a pattern, and reuses it for each
 * date. Both constructors create `format_` first and then give it the zone, since setTimeZone()
 * works on the finished format. Formatting runs under `mutex_`; the conversion to UTF-8 works on a
 * local string after the lock is released.
 */
#include "platform/foundation/DateFormatter.hpp"

#include "platform/foundation/TimeZones.hpp"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <stdexcept>

namespace velmora {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::none: return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

icu::Locale localeFor(const std::string& locale) {
    return locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
}

} // namespace

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale, const std::string& timeZone) {
    if (dateStyle == Style::none && timeStyle == Style::none)
        throw std::invalid_argument("a date formatter needs a date or a time style");
    format_.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), localeFor(locale)));
    if (!format_) throw std::runtime_error("could not create a date formatter");
    setTimeZone(timeZone);
}

DateFormatter::DateFormatter(const std::string& pattern, const std::string& locale, const std::string& timeZone) {
    // ICU calls return early when handed a failed status, so it has to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), localeFor(locale), status);
    if (U_FAILURE(status)) throw std::invalid_argument("invalid date pattern");
    setTimeZone(timeZone);
}

// Defined here, where ICU's DateFormat is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
DateFormatter::~DateFormatter() = default;

void DateFormatter::setTimeZone(const std::string& timeZone) {
    if (timeZone.empty()) return;
    // adoptTimeZone() takes ownership, hence release(): the format deletes the zone from then on.
    format_->adoptTimeZone(makeTimeZone(timeZone).release());
}

std::string DateFormatter::format(Date date) const {
    icu::UnicodeString text;
    {
        // ICU date formats keep a calendar they change while formatting.
        MutexLock lock(mutex_);
        // ICU counts in milliseconds since 1970, so 1.5 seconds is passed as 1500.0.
        format_->format(date.timeIntervalSince1970() * 1000.0, text);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace velmora
