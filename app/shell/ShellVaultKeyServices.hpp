#pragma once

#include <functional>

namespace velmora {

// What the application delegate asks of the vault key while the application starts, runs and
// quits: whether the encrypted folder of the clips' payloads is there, the check of the key at
// launch, whether the active key is unavailable now, and the recovery that tries for the key again
// at unlock and on the user's "try again". The real implementation is the container's
// KeyRecoveryParts.
class ShellVaultKeyServices {
public:
    virtual ~ShellVaultKeyServices() = default;

    virtual bool encryptedDataFolderExists() const = 0;
    // Asks, off the main thread, whether the master key can be had; `done` runs on the main
    // executor with the answer.
    virtual void checkEncryptionKey(std::function<void(bool available)> done) = 0;
    virtual bool isActiveKeyUnavailable() const = 0;
    // The recovery at unlock; "not available" (logged once) when the desktop gives no lock signals.
    virtual void startKeyRecovery(std::function<void()> refreshStatusAppearance) = 0;
    virtual void stopKeyRecovery() = 0;
    // The user's explicit "try again" for an unavailable key.
    virtual void retryEncryptionKey() = 0;
};

} // namespace velmora
