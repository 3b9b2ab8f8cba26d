#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmora {

// Construction of an enumeration from its stored text value. Matching is exact and
// case-sensitive; a text that names no member gives nullopt. Each enumeration with a
// text raw value declares its specialisation in its own header, next to rawValue().
template <typename Enum>
std::optional<Enum> fromRawValue(std::string_view raw);

// The member of `cases` whose rawValue() is `raw`: the usual body of a fromRawValue
// specialisation for an enumeration that lists its cases.
template <typename Enum, typename Cases>
std::optional<Enum> memberWithRawValue(const Cases& cases, std::string_view raw) {
    for (Enum member : cases) {
        if (rawValue(member) == raw) return member;
    }
    return std::nullopt;
}

template <typename Enum>
std::optional<Enum> memberWithRawValue(std::initializer_list<Enum> cases, std::string_view raw) {
    return memberWithRawValue<Enum, std::initializer_list<Enum>>(cases, raw);
}

} // namespace velmora
