/*
 * Declares the one exception type of the keychain front, made through named factories and told
 * apart by code() and status() rather than by its text.
 */
#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// A failure of the keychain front. what() is the user-facing description.
class KeychainError : public std::runtime_error {
public:
    // The two authentication codes differ in meaning: the master-key reads throw
    // authenticationDeferred when the keyring or enclave may not interact now, and
    // authenticationFailed when access was refused or the user cancelled.
    enum class Code {
        storeFailed,
        retrieveFailed,
        deleteFailed,
        authenticationFailed,
        authenticationDeferred,
        invalidData,
        secureEnclaveNotAvailable,
    };

    static KeychainError storeFailed(OSStatus status);
    static KeychainError retrieveFailed(OSStatus status);
    static KeychainError deleteFailed(OSStatus status);
    static KeychainError authenticationFailed(OSStatus status);
    static KeychainError authenticationDeferred(OSStatus status);
    static KeychainError invalidData();
    static KeychainError secureEnclaveNotAvailable();

    Code code() const { return code_; }
    // The keychain status of the status-carrying cases; absent for the others.
    std::optional<OSStatus> status() const { return status_; }

    // The text is left out of the comparison because it follows entirely from these two values.
    friend bool operator==(const KeychainError& lhs, const KeychainError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.status_ == rhs.status_;
    }

private:
    // Private, so that the factories alone decide which codes come with a status.
    KeychainError(Code code, std::optional<OSStatus> status);
    static std::string describe(Code code, std::optional<OSStatus> status);

    Code code_;
    std::optional<OSStatus> status_;
};

} // namespace velmora
