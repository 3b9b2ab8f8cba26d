#pragma once

#include "core/history/EnvelopeLabels.hpp"

#include <string_view>

namespace velmora {

// The associated-data label of the sealed search-history file. It binds the
// sealed list to its purpose, so no other envelope sealed under the same key
// opens as search history. Fixed for good: a new format takes a new version.
struct SearchEnvelopeLabels {
    static constexpr std::string_view searchHistoryLabel{"velmora.search.history.v1"};
};

} // namespace velmora
