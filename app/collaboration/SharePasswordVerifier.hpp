#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The salted one-way verifier a pinboard keeps in place of its share password:
// "pbkdf2-sha256$<rounds>$<salt>$<digest>", PBKDF2-HMAC-SHA256 over the password's
// UTF-8 bytes with a 16-byte random salt and a 32-byte digest, both in standard
// base64. The password itself is never stored.
class SharePasswordVerifier {
public:
    static constexpr std::uint32_t rounds = 600000;
    // A stored verifier comes from whoever wrote the record: rounds outside this
    // range are refused rather than run.
    static constexpr std::uint32_t minimumRounds = 100000;
    static constexpr std::uint32_t maximumRounds = 2000000;

    // A fresh verifier of `password`; nothing for an empty entry.
    static std::optional<std::string> make(std::string_view password);
    // Whether `password` is the one `verifier` was made from. The digests are
    // compared in constant time; a verifier that does not read never matches.
    static bool matches(std::string_view verifier, std::string_view password);
};

} // namespace velmora
