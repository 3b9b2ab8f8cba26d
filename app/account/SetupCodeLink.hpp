#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The add-account link that carries an e-mail address and a Secret Key to
// another computer: "velmora://add-account?email=…&key=…".
struct SetupCodeLink {
    // Trims both texts; refuses (nothing) an empty, over-long or malformed
    // address, or a key that is not a Secret Key of that address. The link
    // carries the key's canonical form whatever spacing was given, and encodes
    // "+", "&", "=" and "#" so they survive as query values.
    static std::optional<std::string> make(std::string_view email, std::string_view secretKey);
    // The address check of add-account links: at most 254 characters, then the
    // pattern ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$ over the whole text.
    // The caller trims first.
    static bool isAcceptableEmail(std::string_view trimmedEmail);
};

} // namespace velmora
