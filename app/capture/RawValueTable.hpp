#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

// The member of an enumeration whose cases are listed, in order, by `values`.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromRawValues(const std::array<std::string_view, N>& values, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == raw) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace velmora
