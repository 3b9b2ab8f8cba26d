/*
 * Carries the outcome of an unwrap as a kind plus the one field that kind uses, which the
 * factories fill in while leaving the other at its default.
 */
#pragma once

#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/foundation/Bytes.hpp"

#include <utility>

namespace velmora {

// The result of unwrapping a Secure-Enclave-wrapped blob.
struct SecureEnclaveUnwrapResult {
    enum class Kind { plaintext, interactionNotAllowed, failed };

    // A default-built result counts as a failure, not as an empty plaintext.
    Kind kind = Kind::failed;
    Bytes bytes;                      // plaintext only
    OSStatus status = errSec::success; // interactionNotAllowed only

    static SecureEnclaveUnwrapResult plaintext(Bytes bytes) { return {Kind::plaintext, std::move(bytes), errSec::success}; }
    static SecureEnclaveUnwrapResult interactionNotAllowed(OSStatus status) { return {Kind::interactionNotAllowed, {}, status}; }
    static SecureEnclaveUnwrapResult failed() { return {Kind::failed, {}, errSec::success}; }

    // Compares status too, so two deferrals with different codes are unequal.
    friend bool operator==(const SecureEnclaveUnwrapResult&, const SecureEnclaveUnwrapResult&) = default;
};

} // namespace velmora
