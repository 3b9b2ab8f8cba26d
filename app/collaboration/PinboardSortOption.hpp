#pragma once

#include <array>
#include <string_view>

namespace velmora {

// The pinboard browser's "Sort" picker; equal when the same case.
enum class PinboardSortOption { name, lastModified, created, memberCount, itemCount };

// In the order the picker lists them.
inline constexpr std::array<PinboardSortOption, 5> allPinboardSortOptions{
    PinboardSortOption::name, PinboardSortOption::lastModified, PinboardSortOption::created,
    PinboardSortOption::memberCount, PinboardSortOption::itemCount};

// "Name", "Last Modified", "Created", "Members", "Items".
std::string_view label(PinboardSortOption option);

} // namespace velmora
