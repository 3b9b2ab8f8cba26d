#include "app/sync/SyncRelativeDateText.hpp"

#include "platform/runtime/Mutex.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora {

namespace {

// The ICU locale for a locale id as the system names it. The C and POSIX
// locales (with any encoding or modifier, "C.UTF-8") and a process locale that
// ICU leaves at its root are read as US English: ICU would word them in English
// with the root's plural rules, which have no singular ("1 minutes ago").
icu::Locale syncRelativeLocale(const std::string& localeID) {
    static const icu::Locale english("en_US_POSIX");
    const std::string name = localeID.substr(0, localeID.find_first_of(".@"));
    if (name == "C" || name == "c" || name == "POSIX" || name == "posix") return english;
    if (!localeID.empty()) return icu::Locale(localeID.c_str());
    const icu::Locale& process = icu::Locale::getDefault();
    const std::string language = process.getLanguage();
    if (language.empty() || language == "c" || language == "posix") return english;
    return process;
}

// One long-style ICU formatter per locale id, shared for the process behind a lock.
class SyncRelativeFormatterCache {
public:
    std::string format(const std::string& localeID, double offset, URelativeDateTimeUnit unit) {
        MutexLock lock(mutex_);
        auto& formatter = formatters_[localeID];
        if (!formatter) {
            const icu::Locale locale = syncRelativeLocale(localeID);
            UErrorCode status = U_ZERO_ERROR;
            formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                         UDISPCTX_CAPITALIZATION_NONE, status);
            if (U_FAILURE(status) || locale.isBogus()) {
                formatter.reset();
                return {};
            }
        }
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        formatter->format(offset, unit, text, status);
        if (U_FAILURE(status)) return {};
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    Mutex mutex_;
    std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters_ GUARDED_BY(mutex_);
};

SyncRelativeFormatterCache& syncRelativeFormatters() {
    static SyncRelativeFormatterCache cache;
    return cache;
}

} // namespace

namespace SyncRelativeDateText {

std::string format(Date date, Date now, const std::string& locale) {
    const double seconds = date.timeIntervalSince(now);
    double count = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (std::isfinite(seconds)) {
        const double magnitude = std::fabs(seconds);
        const std::pair<double, URelativeDateTimeUnit> units[] = {
            {365.0 * 86'400, UDAT_REL_UNIT_YEAR}, {30.0 * 86'400, UDAT_REL_UNIT_MONTH},
            {7.0 * 86'400, UDAT_REL_UNIT_WEEK},   {86'400.0, UDAT_REL_UNIT_DAY},
            {3'600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
        };
        count = std::trunc(seconds);
        for (const auto& [length, candidate] : units) {
            if (magnitude >= length) {
                count = std::trunc(seconds / length);
                unit = candidate;
                break;
            }
        }
    }
    // Negative zero would read as a past moment in some locales.
    if (count == 0) count = 0;
    std::string text = syncRelativeFormatters().format(locale, count, unit);
    if (text.empty() && count != 0) text = syncRelativeFormatters().format(locale, 0, UDAT_REL_UNIT_SECOND);
    return text;
}

} // namespace SyncRelativeDateText

} // namespace velmora
