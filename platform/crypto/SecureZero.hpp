#pragma once

#include <cstddef>

namespace velmora {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// remove, even when the memory is never read again.
void secureZero(void* data, std::size_t size) noexcept;

} // namespace velmora
