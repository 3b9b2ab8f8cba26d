#pragma once

#include "app/model/json/RawValue.hpp"

#include <cstdint>
#include <string_view>

namespace velmora {

// Whether a clip came from the pasteboard or was written in the application. Every
// decision on the kind only asks whether it is `authored`.
enum class ClipboardItemKind : std::uint8_t { captured, authored };

std::string_view rawValue(ClipboardItemKind kind);
template <>
std::optional<ClipboardItemKind> fromRawValue<ClipboardItemKind>(std::string_view raw);

} // namespace velmora
