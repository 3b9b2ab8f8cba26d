#pragma once

#include <string_view>

namespace velmora::TokenChecksum {

// The checksum carried by GitHub classic and npm token bodies: the last six
// characters are the CRC-32 of the rest (its UTF-8 bytes) in Base62, padded to
// six digits. False for a body of fewer than 7 characters. The vendor prefix is
// not part of the body.
bool isValid(std::string_view body);

} // namespace velmora::TokenChecksum
