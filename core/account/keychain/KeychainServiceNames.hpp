#pragma once

namespace velmora {

// The keychain services under which the app keeps its generic-password items.
// Only the three vault-key services have a twin ending in ".selftest", which
// the self test uses so that it never touches the real items.
struct KeychainServiceNames {
    // Every item of the keychain front: data items append ".data" or
    // ".data-protection"; wrapped master keys and the sync key use it as it is.
    static constexpr const char* encryption = "com.velmora.encryption";
    // The signed-in account session (account "session") and the stable device
    // identifier (account "device-id").
    static constexpr const char* account = "com.velmora.account";
    // This computer's stored copy of the account vault key.
    static constexpr const char* accountVaultKey = "com.velmora.account.vault-key";
    static constexpr const char* accountVaultKeySelfTest = "com.velmora.account.vault-key.selftest";
    // The synchronised copy of the vault key and its opt-out marker.
    static constexpr const char* accountVaultKeyICloud = "com.velmora.account.vault-key.icloud";
    static constexpr const char* accountVaultKeyICloudSelfTest = "com.velmora.account.vault-key.icloud.selftest";
    // The biometrically protected copy of the vault key.
    static constexpr const char* biometricVaultKey = "com.velmora.account.biometric-vault-key";
    static constexpr const char* biometricVaultKeySelfTest = "com.velmora.account.biometric-vault-key.selftest";
    // The Secret Key per e-mail address on this computer.
    static constexpr const char* accountSecretKey = "com.velmora.account.secret-key";
    // The synchronised copy of the Secret Key per e-mail address and its opt-out marker.
    static constexpr const char* accountSecretKeyICloud = "com.velmora.account.secret-key.icloud";
};

} // namespace velmora
