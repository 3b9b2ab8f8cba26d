#pragma once

#include "platform/foundation/Bytes.hpp"

#include <string_view>

namespace velmora {

// The bytes of a text, as a pasteboard would hold them.
inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

} // namespace velmora
