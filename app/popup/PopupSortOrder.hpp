#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace velmora {

struct VelmoraItem;

// The popup's five sort orders. The raw value is also the title the sort
// menu shows. Pinned clips are never reordered by a sort order.
enum class PopupSortOrder { dateDescending, dateAscending, sizeDescending, sizeAscending, useDescending };

inline constexpr std::array<PopupSortOrder, 5> allPopupSortOrders = {
    PopupSortOrder::dateDescending, PopupSortOrder::dateAscending, PopupSortOrder::sizeDescending,
    PopupSortOrder::sizeAscending, PopupSortOrder::useDescending};

// "Newest First", "Oldest First", "Largest First", "Smallest First", "Most Used".
std::string_view rawValue(PopupSortOrder order);
// Exactly one of the five raw values; anything else gives none.
std::optional<PopupSortOrder> popupSortOrderFromRawValue(std::string_view raw);

using PopupItemOrdering = std::function<bool(const VelmoraItem&, const VelmoraItem&)>;
// Whether unpinned clip a comes before b in this order; none for
// dateDescending, which keeps the history's own order. Ties go to the smaller id.
PopupItemOrdering unpinnedPrecedes(PopupSortOrder order);

} // namespace velmora
