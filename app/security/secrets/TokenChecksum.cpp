#include "app/security/secrets/TokenChecksum.hpp"

#include "app/security/secrets/Base62.hpp"
#include "app/security/secrets/Crc32.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora::TokenChecksum {

bool isValid(std::string_view body) {
    // Characters, not bytes: a body is split before its last six characters.
    const auto characters = Text::characters(body);
    if (characters.size() < 7) return false;
    const std::size_t split = static_cast<std::size_t>(characters[characters.size() - 6].data() - body.data());
    return Base62::encode(Crc32::checksum(body.substr(0, split)), 6) == body.substr(split);
}

} // namespace velmora::TokenChecksum
