#pragma once

#include <memory>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace velmora {

// The ICU zone an IANA id names ("Europe/Berlin", "UTC"); an unknown id throws
// std::invalid_argument, never ICU's "Etc/Unknown" stand-in. Empty means the
// process's default zone as it is now, taken as ICU reads it.
std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& timeZone);

} // namespace velmora
