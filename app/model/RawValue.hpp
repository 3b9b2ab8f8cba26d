#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// Construction of an enumeration from its stored text value. Matching is exact and
// case-sensitive; a text that names no member gives nullopt. Each enumeration with a
// text raw value declares its specialisation in its own header, next to rawValue().
template <typename Enum>
std::optional<Enum> fromRawValue(std::string_view raw);

} // namespace velmora
