#include "platform/net/PublicAddress.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

namespace {

using PublicAddressIPv6 = std::array<std::uint8_t, 16>;

bool publicAddressIPv4(std::uint32_t a) {
    struct Range {
        std::uint32_t base;
        int prefix;
    };
    static constexpr std::array<Range, 13> refused{{
        {0x00000000, 8},  // "this network"
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // shared address space (carrier-grade NAT)
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0000000, 24}, // protocol assignments
        {0xC0000200, 24}, // documentation
        {0xC0586300, 24}, // 6to4 relay anycast
        {0xC0A80000, 16}, // private
        {0xC6120000, 15}, // benchmarking
        {0xC6336400, 24}, // documentation
        {0xCB007100, 24}, // documentation
    }};
    if (a >= 0xE0000000u) return false; // multicast, reserved, broadcast
    for (const auto& range : refused) {
        const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - range.prefix);
        if ((a & mask) == range.base) return false;
    }
    return true;
}

std::uint32_t publicAddressIPv4At(const PublicAddressIPv6& b, std::size_t i) {
    return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) |
           std::uint32_t{b[i + 3]};
}

bool publicAddressAllZero(const PublicAddressIPv6& b, std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t x) { return x == 0; });
}

// True, false, or no verdict for IPv6 forms that embed an IPv4 address or are special.
std::optional<bool> publicAddressEmbeddedVerdict(const PublicAddressIPv6& b) {
    if (publicAddressAllZero(b, 0, 16)) return false;                 // unspecified
    if (publicAddressAllZero(b, 0, 15) && b[15] == 1) return false;   // loopback
    if (b[0] != 0) {
        if (b[0] == 0x20 && b[1] == 0x02) return publicAddressIPv4(publicAddressIPv4At(b, 2)); // 6to4
        return std::nullopt;
    }
    if (publicAddressAllZero(b, 1, 10) && b[10] == 0xFF && b[11] == 0xFF) {
        return publicAddressIPv4(publicAddressIPv4At(b, 12)); // IPv4-mapped
    }
    if (publicAddressAllZero(b, 1, 12)) return false; // IPv4-compatible (deprecated)
    if (publicAddressAllZero(b, 1, 8) && b[8] == 0xFF && b[9] == 0xFF && b[10] == 0 && b[11] == 0) {
        return publicAddressIPv4(publicAddressIPv4At(b, 12)); // IPv4-translated
    }
    if (b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) return false; // NAT64
    return std::nullopt;
}

bool publicAddressReserved2001(const PublicAddressIPv6& b) {
    if (b[0] != 0x20 || b[1] != 0x01) return false;
    if (b[2] == 0x0D && b[3] == 0xB8) return true;                   // documentation
    if (b[2] == 0 && b[3] == 0) return true;                         // Teredo
    return b[2] == 0 && b[3] == 0x02 && b[4] == 0 && b[5] == 0;      // benchmarking
}

bool publicAddressIPv6(const PublicAddressIPv6& bytes) {
    if (auto verdict = publicAddressEmbeddedVerdict(bytes)) return *verdict;
    if (publicAddressReserved2001(bytes)) return false;
    if (bytes[0] == 0xFC || bytes[0] == 0xFD || bytes[0] == 0xFF) return false; // unique local, multicast
    if (bytes[0] == 0xFE && bytes[1] >= 0x80) return false;                     // link- and site-local
    return true;
}

} // namespace

bool isPublicAddress(std::string_view address) {
    // inet_pton reads up to the first NUL: text with one inside is not an address.
    if (address.empty() || address.size() > INET6_ADDRSTRLEN || address.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string text(address);
    PublicAddressIPv6 bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return publicAddressIPv4(publicAddressIPv4At(bytes, 0));
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return publicAddressIPv6(bytes);
    return false;
}

} // namespace velmora
