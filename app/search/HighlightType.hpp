#pragma once

#include "app/model/json/RawValue.hpp"

#include <string_view>

namespace velmora {

// The kind of an emphasised range of a hit's text.
enum class HighlightType { exactMatch, partialMatch, semantic };

std::string_view rawValue(HighlightType type);
template <>
std::optional<HighlightType> fromRawValue<HighlightType>(std::string_view raw);

} // namespace velmora
