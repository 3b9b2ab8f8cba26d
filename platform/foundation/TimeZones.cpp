#include "platform/foundation/TimeZones.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace velmora {

std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& timeZone) {
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("unknown time zone");
    return zone;
}

} // namespace velmora
