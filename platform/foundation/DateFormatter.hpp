#pragma once

#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <mutex>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace velmora {

// Formats dates for display with ICU, either in the locale's own short /
// medium / long / full styles or with an explicit pattern ("yyyy-MM-dd HH:mm").
// One formatter may be used from several threads.
class DateFormatter {
public:
    enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

    // `locale` is an ICU id ("en_US", "de"); empty means the process default.
    // `timeZone` is an IANA id ("Europe/Berlin", "UTC"); empty means the system zone.
    // Unknown time zones throw std::invalid_argument.
    DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale = {}, const std::string& timeZone = {});
    DateFormatter(const std::string& pattern, const std::string& locale = {}, const std::string& timeZone = {});
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string format(Date date) const;

private:
    void setTimeZone(const std::string& timeZone) REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::unique_ptr<icu::DateFormat> format_ GUARDED_BY(mutex_);
};

} // namespace velmora
