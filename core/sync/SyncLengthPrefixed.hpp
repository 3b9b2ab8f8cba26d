#pragma once

#include "platform/foundation/Bytes.hpp"

#include <initializer_list>
#include <string_view>

namespace velmora {

// The list encoding that binds sync signatures and envelopes to what they
// name: each field as its byte count (4 bytes, big-endian) and then its bytes.
// An empty list is no bytes.
void appendSyncLengthPrefixed(Bytes& out, std::string_view field);
Bytes syncLengthPrefixed(std::initializer_list<std::string_view> fields);

} // namespace velmora
