#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Text equality of the records: canonical equivalence ("é" precomposed equals "e" followed
// by a combining acute accent), with a hash that agrees with it.
class TextEquality {
public:
    static bool equal(std::string_view a, std::string_view b);
    static bool equalOptional(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static std::size_t hash(std::string_view text);
};

} // namespace velmora
