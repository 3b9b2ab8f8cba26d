#pragma once

#include "app/model/json/RawValue.hpp"

#include <string_view>

namespace velmora {

// The clip manager's coarse filter. Its raw values are capitalised ("All", "Text", ...).
enum class ClipboardFilter { all, text, images, files, recent };

std::string_view rawValue(ClipboardFilter filter);
template <>
std::optional<ClipboardFilter> fromRawValue<ClipboardFilter>(std::string_view raw);

} // namespace velmora
