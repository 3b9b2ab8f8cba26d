#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The domain-separation labels of the stored vault-key copies: the check value
// of this computer's copy, of the synchronised backup copy, and of the
// biometric copy's envelope. They are part of the stored formats (a copy made
// under one label reads as damaged under another): never change them.
struct VaultKeyCopyLabels {
    static constexpr std::string_view thisComputer = "velmora.account.vault-key-this-computer.v1";
    static constexpr std::string_view iCloudCopy = "velmora.account.vault-key-icloud-copy.v1";
    static constexpr std::string_view biometricCopy = "velmora.account.biometric-vault-key.v1";

    static std::span<const std::uint8_t> bytes(std::string_view label) {
        return {reinterpret_cast<const std::uint8_t*>(label.data()), label.size()};
    }
};

// How the account ledgers name an account (or a commitment) in the user
// defaults: the first 32 lower-case hexadecimal digits of the SHA-256 of the
// text's UTF-8 bytes, taken as given.
std::string accountLedgerFingerprint(std::string_view text);

} // namespace velmora
