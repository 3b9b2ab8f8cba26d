#pragma once

#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace velmora {

// The biometric copy of the vault key as stored: the raw key, when the copy
// was made, and a check value binding the bytes to their purpose. Stored as
// the JSON object {"key": Base64, "storedAt": seconds since 2001-01-01 UTC,
// "check": Base64}.
struct BiometricVaultKeyEnvelope {
    SecureBytes key{};
    Date storedAt{};
    Bytes check{};

    // HMAC-SHA256 keyed with `key` over the biometric-copy label; 32 bytes.
    static Bytes checkValue(std::span<const std::uint8_t> key);
    bool checkValueMatches() const;

    std::string encodedJSON() const;
    // Nothing when the bytes are not such an object (a key missing, a field of
    // the wrong kind, Base64 that does not decode).
    static std::optional<BiometricVaultKeyEnvelope> decodeJSON(std::span<const std::uint8_t> json);

    friend bool operator==(const BiometricVaultKeyEnvelope&, const BiometricVaultKeyEnvelope&) = default;
};

// Why the biometric copy could not be used or changed.
class BiometricUnlockError : public std::runtime_error {
public:
    enum class Code { unexpected, canceled, unavailable, expired, removalUnconfirmed };

    static BiometricUnlockError unexpected(std::int32_t status) { return {Code::unexpected, status}; }
    static BiometricUnlockError canceled() { return {Code::canceled, 0}; }
    static BiometricUnlockError unavailable() { return {Code::unavailable, 0}; }
    static BiometricUnlockError expired() { return {Code::expired, 0}; }
    static BiometricUnlockError removalUnconfirmed() { return {Code::removalUnconfirmed, 0}; }

    Code code() const { return code_; }
    std::int32_t status() const { return status_; }

    friend bool operator==(const BiometricUnlockError& lhs, const BiometricUnlockError& rhs) {
        return lhs.code_ == rhs.code_ && lhs.status_ == rhs.status_;
    }

private:
    BiometricUnlockError(Code code, std::int32_t status);
    static std::string description(Code code, std::int32_t status);

    Code code_;
    std::int32_t status_;
};

// The biometric copy of the vault key and the user's standing opt-in.
// Every failure is thrown as BiometricUnlockError.
class BiometricVaultKeyStoring {
public:
    virtual ~BiometricVaultKeyStoring() = default;
    virtual bool biometryAvailable() const = 0;
    virtual Task<void> verifyBiometry(std::string prompt) = 0;
    virtual bool hasEntry(const std::string& userID) = 0;
    virtual void store(const BiometricVaultKeyEnvelope& envelope, const std::string& userID) = 0;
    virtual BiometricVaultKeyEnvelope retrieve(const std::string& userID, const std::string& prompt) = 0;
    // Removes the entry and the pending entry; the opt-in marker stays.
    virtual void clear(const std::string& userID) = 0;
    virtual bool hasOptIn(const std::string& userID) = 0;
    virtual void storeOptIn(const std::string& userID) = 0;
    virtual void clearOptIn(const std::string& userID) = 0;
    // Throws removalUnconfirmed unless entry, pending entry and marker are all gone.
    virtual void confirmRemoved(const std::string& userID) = 0;
};

} // namespace velmora
