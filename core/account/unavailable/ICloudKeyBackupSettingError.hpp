#pragma once

#include "core/account/keychain/KeychainSeamError.hpp"

#include <optional>
#include <stdexcept>

namespace velmora {

// A failure of the cloud-keychain backup switch of the vault key. The type has no texts of its
// own for the user; what() and log lines carry the case name.
class ICloudKeyBackupSettingError : public std::runtime_error {
public:
    enum class Code {
        // Turning off: this computer's keychain step failed (keychainError()), and the account
        // could not be updated either.
        accountAndKeychainNotUpdated,
        // Turning off: this computer's side is off, but the account could not be updated.
        accountNotUpdated,
        // Turning on: no vault key is held for the account, or the held key has no commitment.
        vaultLocked,
        // Turning on: a commitment conflict is recorded, or the held key is not the committed one.
        commitmentMismatch,
        // Turning on: the service refused the signed proof (HTTP 403).
        proofRefused,
        // Turning on: the service asked to try again (HTTP 409).
        tryAgain,
        // Turning on: anything else went wrong.
        serverUnavailable,
    };

    static ICloudKeyBackupSettingError accountAndKeychainNotUpdated(KeychainSeamError keychain);
    // Any case but accountAndKeychainNotUpdated (which is refused with std::invalid_argument).
    static ICloudKeyBackupSettingError make(Code code);

    Code code() const { return code_; }
    const std::optional<KeychainSeamError>& keychainError() const { return keychain_; }

    static const char* caseName(Code code);

    friend bool operator==(const ICloudKeyBackupSettingError& lhs, const ICloudKeyBackupSettingError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.keychain_ == rhs.keychain_;
    }

private:
    ICloudKeyBackupSettingError(Code code, std::optional<KeychainSeamError> keychain);

    Code code_;
    std::optional<KeychainSeamError> keychain_;
};

} // namespace velmora
