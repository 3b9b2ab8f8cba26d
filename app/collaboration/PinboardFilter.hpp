#pragma once

#include <array>
#include <string_view>

namespace velmora {

// The pinboard browser's "Filter" picker; equal when the same case.
enum class PinboardFilter { all, active, recent, myPinboards, sharedWithMe };

// In the order the picker lists them.
inline constexpr std::array<PinboardFilter, 5> allPinboardFilters{PinboardFilter::all, PinboardFilter::active,
                                                                  PinboardFilter::recent, PinboardFilter::myPinboards,
                                                                  PinboardFilter::sharedWithMe};

// "All", "Active", "Recent", "My Pinboards", "Shared with Me".
std::string_view label(PinboardFilter filter);

} // namespace velmora
