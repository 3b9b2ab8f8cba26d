#pragma once

#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>

namespace velmora::ClipDates {

// Whether a clip's date is one the history can hold: finite and, to the millisecond,
// within the years 0 to 9999 that the history and its archives write dates in.
bool isPlausible(Date date);

// The one reader of a clip's dates in a stored or received payload. A date only dates a clip:
// anything but a plausible date (absent, not a number, a number beyond any year, a number too
// large for a double, which the payload's parse reads as null) reads as absent, and the record
// reads on without it.
std::optional<Date> read(const Json* value);

} // namespace velmora::ClipDates
