#pragma once

#include "app/model/VelmoraItem.hpp"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// The "Sort" choice of a pinboard's clip list. View state only: never stored.
enum class ContentSortOption { date, name, size, type };

inline constexpr std::array<ContentSortOption, 4> allContentSortOptions{
    ContentSortOption::date, ContentSortOption::name, ContentSortOption::size, ContentSortOption::type};

// The picker's entry: "Date", "Name", "Size", "Type".
std::string_view label(ContentSortOption option);

// The text a clip is ordered by under "Type": the raw value of the first member of its
// content types (declaration order), or the empty text for a clip without any.
std::string_view typeSortText(const VelmoraItem& item);

// Whether `a` comes strictly before `b`: newest first, content ascending by the locale's
// collation (`locale` an ICU id, empty: the process default), largest first, type text in
// code-point order. Clips that neither precedes keep their order in a stable sort.
bool sortsBefore(ContentSortOption option, const VelmoraItem& a, const VelmoraItem& b,
                 const std::string& locale = {});

} // namespace velmora
