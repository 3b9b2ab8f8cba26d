#include "platform/foundation/TimeZones.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace velmora {

std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& timeZone) {
    if (timeZone.empty()) {
        // Whatever the system names, ICU gives a zone for it: the process's zone is never refused.
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        if (!zone) throw std::runtime_error("could not read the process's time zone");
        return zone;
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("unknown time zone");
    return zone;
}

} // namespace velmora
