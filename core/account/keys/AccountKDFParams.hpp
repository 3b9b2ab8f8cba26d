#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// How the master password is stretched: the Argon2id settings and the
// key-schedule version, stored with the account profile (and, with its own
// values, in the export archive's header).
struct AccountKDFParams {
    struct Argon2Params {
        std::int64_t memoryKiB = 0;
        std::int64_t iterations = 0;
        std::int64_t parallelism = 0;
        Bytes salt;
        std::int64_t outputBytes = 0;

        friend bool operator==(const Argon2Params&, const Argon2Params&) = default;
    };

    static constexpr std::int64_t defaultMemoryKiB = 19456;
    static constexpr std::int64_t defaultIterations = 2;
    static constexpr std::int64_t defaultParallelism = 1;
    static constexpr std::int64_t defaultOutputBytes = 32;
    static constexpr std::string_view hkdfSHA256 = "HKDF-SHA256";

    // 1: password only; 2: password and Secret Key.
    std::int64_t version = 1;
    Argon2Params argon2;
    std::string kdfHash{hkdfSHA256};

    friend bool operator==(const AccountKDFParams&, const AccountKDFParams&) = default;

    // The account defaults, salted with the login salt of the address: version 1 and 2.
    static AccountKDFParams forLogin(std::string_view email);
    static AccountKDFParams forLoginV2(std::string_view email);
    // The account defaults, version 1, with the given salt.
    static AccountKDFParams makeDefault(Bytes salt);

    // {"version","argon2":{"memoryKiB","iterations","parallelism","salt","outputBytes"},"kdfHash"};
    // the salt in standard Base64 with padding, the integers as numbers.
    std::string encodedJSON() const;
    // Every key required; no range is checked here (deriveMasterKey checks).
    // Throws AccountCryptoError::malformed("kdf params decode: " + reason).
    static AccountKDFParams decodeJSON(std::string_view json);
};

} // namespace velmora
