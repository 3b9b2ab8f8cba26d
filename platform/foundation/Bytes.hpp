#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

using Bytes = std::vector<std::uint8_t>;

} // namespace velmora
