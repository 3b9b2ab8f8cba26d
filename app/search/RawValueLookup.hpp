#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmora {

// The member of `members` whose rawValue() is exactly `raw`, if any.
template <typename Enum, typename Members>
std::optional<Enum> memberWithRawValue(const Members& members, std::string_view raw) {
    for (Enum member : members) {
        if (rawValue(member) == raw) return member;
    }
    return std::nullopt;
}

template <typename Enum>
std::optional<Enum> memberWithRawValue(std::initializer_list<Enum> members, std::string_view raw) {
    return memberWithRawValue<Enum, std::initializer_list<Enum>>(members, raw);
}

} // namespace velmora
