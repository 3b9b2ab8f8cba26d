#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A 128-bit universally unique identifier. Its text form is upper-case
// hexadecimal in groups 8-4-4-4-12, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
class Uuid {
public:
    using Storage = std::array<std::uint8_t, 16>;

    // All zero bytes.
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Storage& bytes) : bytes_(bytes) {}

    // A random (version 4, RFC 4122 variant) identifier from the system's secure generator.
    static Uuid random();

    // Exactly 36 characters: hex digits of either case with hyphens at 8, 13, 18 and 23.
    static std::optional<Uuid> parse(std::string_view text);

    std::string uuidString() const;
    const Storage& bytes() const { return bytes_; }

    constexpr auto operator<=>(const Uuid&) const = default;

private:
    Storage bytes_{};
};

} // namespace velmora

template <>
struct std::hash<velmora::Uuid> {
    std::size_t operator()(const velmora::Uuid& uuid) const noexcept;
};
