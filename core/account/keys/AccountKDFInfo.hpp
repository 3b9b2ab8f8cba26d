#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// The domain-separation labels of the account key schedule: the HKDF infos of
// the authentication hash, the key-encryption keys and the Secret Key part.
// They are part of the account's stored format (a key wrapped under one label
// opens only under the same label): never change them.
struct AccountKDFInfo {
    static constexpr std::string_view auth = "velmora.account.auth.v1";
    static constexpr std::string_view wrap = "velmora.account.wrap.v1";
    static constexpr std::string_view recovery = "velmora.account.recovery.v1";
    static constexpr std::string_view authV2 = "velmora.account.auth.v2";
    static constexpr std::string_view wrapV2 = "velmora.account.wrap.v2";
    static constexpr std::string_view secretKeyV2 = "velmora.account.secret-key.v2";

    // The label's bytes, without a terminator.
    static std::span<const std::uint8_t> bytes(std::string_view label) {
        return {reinterpret_cast<const std::uint8_t*>(label.data()), label.size()};
    }
};

} // namespace velmora
