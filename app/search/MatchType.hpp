#pragma once

#include "app/model/json/RawValue.hpp"

#include <string_view>

namespace velmora {

// Which way of matching produced a search hit.
enum class MatchType { semantic, keyword, fuzzy };

std::string_view rawValue(MatchType type);
template <>
std::optional<MatchType> fromRawValue<MatchType>(std::string_view raw);

} // namespace velmora
