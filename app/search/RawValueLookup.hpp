/*
 * Lets callers pass a braced list of enumerators to the general lookup; the two explicit template
 * arguments keep the overload from calling itself.
 */
#pragma once

#include "app/model/RawValue.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmora {

template <typename Enum>
std::optional<Enum> memberWithRawValue(std::initializer_list<Enum> members, std::string_view raw) {
    return memberWithRawValue<Enum, std::initializer_list<Enum>>(members, raw);
}

} // namespace velmora
