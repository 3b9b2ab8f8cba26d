#pragma once

#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The text form of an account's Secret Key: "V1", a six-symbol account tag
// computed from the e-mail address, and 26 random symbols in groups of
// 6-5-5-5-5, joined by hyphens ("V1-TTTTTT-SSSSSS-SSSSS-SSSSS-SSSSS-SSSSS",
// 40 characters). The tag binds a key to one account, so a key typed for
// another account, or text that is no Secret Key, is recognised before any key
// derivation runs. Only the 26 secret symbols carry randomness (about 128.8 bits).
//
// Stateless; safe from any thread.
struct AccountSecretKey {
    static constexpr std::string_view version = "V1";
    static constexpr std::size_t tagLength = 6;
    static constexpr std::size_t secretLength = 26;
    // Symbol values 0 to 30; 0, 1, I, O and U do not occur.
    static constexpr std::string_view alphabet = "23456789ABCDEFGHJKLMNPQRSTVWXYZ";
    static constexpr std::array<std::size_t, 5> groups{6, 5, 5, 5, 5};
    // Domain-separation label of the account tag. Part of the stored format:
    // never change it.
    static constexpr std::string_view tagLabel = "velmora.account.secret-key-tag.v1";

    // Returns `n` uniformly random bytes.
    using RandomSource = std::function<Bytes(std::size_t n)>;
    // The system's cryptographic random source.
    static Bytes systemRandom(std::size_t n);

    // A new Secret Key in canonical form for the account `email`. Draws 32
    // bytes at a time until 26 symbols are collected.
    static std::string generate(std::string_view email, const RandomSource& random = systemRandom);

    // At most `count` alphabet symbols from the bytes, without modulo bias:
    // bytes of 248 (8 × 31) and above are skipped. Shorter than `count` when
    // too many bytes were skipped.
    static std::string symbols(std::span<const std::uint8_t> data, std::size_t count);

    // The six-symbol tag of an account; depends only on the trimmed,
    // lower-cased address.
    static std::string accountTag(std::string_view email);

    // "V1", the tag and the secret cut into groups of 6, 5, 5, 5 and 5 (short
    // or empty groups when the secret is shorter; characters after the 26th
    // are dropped), joined by "-".
    static std::string format(std::string_view tag, std::string_view secret);

    // Checks a Secret Key as a user or a store gives it (any case, hyphens and
    // white space anywhere) and returns its 26 secret symbols, upper-cased.
    // Throws AccountSecretKeyError: notASecretKey for a wrong length or prefix
    // or a character outside the alphabet (nothing is corrected), then
    // anotherAccount when the tag belongs to another address.
    static std::string parse(std::string_view text, std::string_view email);

    // The canonical form of any accepted way of writing the key. Throws as parse.
    static std::string normalized(std::string_view text, std::string_view email);

    // The key's 32-byte contribution to the version-2 master key, from the 26
    // symbols parse returns: HKDF-SHA256 over their UTF-8 bytes, salted with the
    // login salt of `email`, info = AccountKDFInfo::secretKeyV2, 0x00, "V1".
    static SymmetricKey secretPart(std::string_view secret, std::string_view email);
};

} // namespace velmora
