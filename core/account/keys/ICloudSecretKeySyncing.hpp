#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// What the Secret Key rules need of the synchronised keychain: whether it may be used here and
// the copy of the Secret Key kept in it. The stand-ins of this desktop implement them in
// core/account/unavailable.

// Whether the synchronised keychain may hold account secrets on this computer.
struct ICloudKeychainAvailability {
    enum class Kind { unavailable, available, disabledByAdmin, missingEntitlement };

    Kind kind = Kind::unavailable;
    std::optional<std::int32_t> status{}; // unavailable: the keychain status that showed it, if any

    static ICloudKeychainAvailability unavailable(std::optional<std::int32_t> status = std::nullopt) {
        return {Kind::unavailable, status};
    }
    static ICloudKeychainAvailability available() { return {Kind::available, std::nullopt}; }
    static ICloudKeychainAvailability disabledByAdmin() { return {Kind::disabledByAdmin, std::nullopt}; }
    static ICloudKeychainAvailability missingEntitlement() { return {Kind::missingEntitlement, std::nullopt}; }

    friend bool operator==(const ICloudKeychainAvailability&, const ICloudKeychainAvailability&) = default;
};

struct ICloudSecretKeySyncWrite {
    enum class Kind { failed, saved };
    Kind kind = Kind::failed;
    std::int32_t status = 0; // failed

    static ICloudSecretKeySyncWrite failed(std::int32_t status) { return {Kind::failed, status}; }
    static ICloudSecretKeySyncWrite saved() { return {Kind::saved, 0}; }
    friend bool operator==(const ICloudSecretKeySyncWrite&, const ICloudSecretKeySyncWrite&) = default;
};

struct ICloudSecretKeySyncRead {
    enum class Kind { found, unreadable, absent, malformed };
    Kind kind = Kind::absent;
    std::string secretKey{}; // found: the canonical text
    std::int32_t status = 0; // unreadable

    static ICloudSecretKeySyncRead found(std::string key) { return {Kind::found, std::move(key), 0}; }
    static ICloudSecretKeySyncRead unreadable(std::int32_t status) { return {Kind::unreadable, {}, status}; }
    static ICloudSecretKeySyncRead absent() { return {Kind::absent, {}, 0}; }
    static ICloudSecretKeySyncRead malformed() { return {Kind::malformed, {}, 0}; }
    friend bool operator==(const ICloudSecretKeySyncRead&, const ICloudSecretKeySyncRead&) = default;
};

struct ICloudSecretKeySyncMarker {
    enum class Kind { unreadable, absent, present };
    Kind kind = Kind::absent;
    std::int32_t status = 0; // unreadable

    static ICloudSecretKeySyncMarker unreadable(std::int32_t status) { return {Kind::unreadable, status}; }
    static ICloudSecretKeySyncMarker absent() { return {Kind::absent, 0}; }
    static ICloudSecretKeySyncMarker present() { return {Kind::present, 0}; }
    friend bool operator==(const ICloudSecretKeySyncMarker&, const ICloudSecretKeySyncMarker&) = default;
};

// The user's switch for the synchronised copy of the Secret Key, as the
// settings show it.
struct SecretKeyICloudSyncState {
    ICloudKeychainAvailability availability{};
    bool isEnabled = false;
    friend bool operator==(const SecretKeyICloudSyncState&, const SecretKeyICloudSyncState&) = default;
};

struct SecretKeyICloudSyncUpdateResult {
    enum class Kind { updated, unavailable, failed };
    Kind kind = Kind::unavailable;
    SecretKeyICloudSyncState state{};          // updated, failed
    ICloudKeychainAvailability availability{}; // unavailable
    std::int32_t status = 0;                   // failed

    static SecretKeyICloudSyncUpdateResult updated(SecretKeyICloudSyncState state) {
        return {Kind::updated, state, {}, 0};
    }
    static SecretKeyICloudSyncUpdateResult unavailable(ICloudKeychainAvailability availability) {
        return {Kind::unavailable, {}, availability, 0};
    }
    static SecretKeyICloudSyncUpdateResult failed(std::int32_t status, SecretKeyICloudSyncState state) {
        return {Kind::failed, state, {}, status};
    }
    friend bool operator==(const SecretKeyICloudSyncUpdateResult&, const SecretKeyICloudSyncUpdateResult&) = default;
};

// The synchronised copy of the Secret Key per e-mail address, and the
// opt-out marker that carries the user's choice to every computer. Only text
// that is a Secret Key of the address is written or returned, always in
// canonical form. No operation throws.
class ICloudSecretKeySync {
public:
    virtual ~ICloudSecretKeySync() = default;
    virtual ICloudSecretKeySyncWrite store(const std::string& secretKey, const std::string& email) = 0;
    virtual ICloudSecretKeySyncRead load(const std::string& email) = 0;
    virtual std::int32_t remove(const std::string& email) = 0;
    virtual ICloudSecretKeySyncMarker optOutMarker(const std::string& email) = 0;
    // True opts out.
    virtual std::int32_t setOptedOut(bool optedOut, const std::string& email) = 0;

    // The keychain account of an address: its login salt in hexadecimal; the
    // address itself is never written.
    static std::string accountName(const std::string& email);
    static std::string markerAccount(const std::string& email) { return accountName(email) + "#off"; }
};

} // namespace velmora
