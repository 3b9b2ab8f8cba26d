/*
 * Puts each field's length before its bytes, so that the lists "ab", "c" and "a", "bc" encode
 * differently.
 */
#include "core/sync/SyncLengthPrefixed.hpp"

#include <cstdint>

namespace velmora {

void appendSyncLengthPrefixed(Bytes& out, std::string_view field) {
    const auto size = static_cast<std::uint32_t>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), field.begin(), field.end());
}

Bytes syncLengthPrefixed(std::initializer_list<std::string_view> fields) {
    Bytes out;
    std::size_t size = 0;
    // Each field costs 4 bytes beyond its own: "ab" and "c" need 6 + 5 = 11.
    for (const std::string_view field : fields) size += 4 + field.size();
    out.reserve(size);
    for (const std::string_view field : fields) appendSyncLengthPrefixed(out, field);
    return out;
}

} // namespace velmora
