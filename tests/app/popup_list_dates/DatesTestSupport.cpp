/*
 * Fixes the process-wide ICU locale and time zone before the first test runs, and turns wall-clock
 * fields in a named zone into Date values.
 */
#include "tests/app/popup_list_dates/DatesTestSupport.hpp"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <stdexcept>

namespace velmora::dates_test {

namespace {

class FixedLocaleAndZone : public ::testing::Environment {
public:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        // ICU takes ownership of the adopted zone, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const fixedLocaleAndZone =
    ::testing::AddGlobalTestEnvironment(new FixedLocaleAndZone);

} // namespace

Date localDate(const std::string& timeZone, int year, int month, int day, int hour, int minute, int second) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)), status);
    // The constructor fills in the current time; without this its milliseconds would stay in the
    // result.
    calendar.clear();
    // ICU counts months from 0, so June goes in as 5.
    calendar.set(year, month - 1, day, hour, minute, second);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) throw std::runtime_error("bad test date");
    return Date::fromTimeIntervalSince1970(millis / 1000.0);
}

} // namespace velmora::dates_test
