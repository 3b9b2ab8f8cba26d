#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora::auditText {

// The bytes of a UTF-8 text.
inline std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace velmora::auditText
