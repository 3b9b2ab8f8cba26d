#pragma once

#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The "Filter" choice of a pinboard's clip list. View state only: never stored.
enum class ContentFilter { all, text, images, files, recent, pinned };

inline constexpr std::array<ContentFilter, 6> allContentFilters{ContentFilter::all,    ContentFilter::text,
                                                                ContentFilter::images, ContentFilter::files,
                                                                ContentFilter::recent, ContentFilter::pinned};

// How long a clip counts as recent: a day.
inline constexpr double recentContentWindowSeconds = 86'400;

// The picker's entry: "All", "Text", "Images", "Files", "Recent", "Pinned".
std::string_view label(ContentFilter filter);

// Whether the clip passes the filter at `now`. Only the named content type counts (text does
// not take in rich text, code or links); a recent clip was captured strictly less than a day
// before `now`.
bool passes(ContentFilter filter, const VelmoraItem& item, Date now);

} // namespace velmora
