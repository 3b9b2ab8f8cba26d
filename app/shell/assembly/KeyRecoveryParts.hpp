#pragma once

#include "app/crypto/keychain/EncryptionKeyRecoveryController.hpp"
#include "app/shell/ShellVaultKeyServices.hpp"
#include "app/shell/assembly/ShellPartsBasics.hpp"

#include <functional>
#include <memory>

namespace velmora {

class EncryptionManager;
class LockBoundarySource;
class SecureStorageManager;
class SerialQueue;

// The vault key, as the container holds it: the encryption manager that seals with the active
// key, the encrypted folder of the clips' payloads, the check of the key at launch, and the
// recovery controller that tries for the key again at unlock and on the user's "try again".
// Each is made on first use (the controller when the shell starts it). Lives on the main executor.
class KeyRecoveryParts final : public ShellVaultKeyServices {
public:
    // Everything here outlives the parts; the capture and the categories are asked for when the
    // recovery starts and when a recovered key makes them read again.
    struct Inputs : ShellPartsBasics {
        // The desktop's lock and unlock signals; none: no recovery at unlock.
        LockBoundarySource* lockBoundaries = nullptr;
        // The recovery's way into the capture and the history's reload (the capture is made first).
        std::function<std::weak_ptr<EncryptionKeyRecoveryController::ClipboardManagerHooks>()> recoveryHooks;
        // Main thread: the categories read their store again now that the key may be back.
        std::function<void()> reloadCategories;
        // Says, once, that a collaborator is missing in this build.
        std::function<void(const char* what)> notAvailable;
    };
    static std::unique_ptr<KeyRecoveryParts> build(Inputs inputs);
    ~KeyRecoveryParts() override;
    KeyRecoveryParts(const KeyRecoveryParts&) = delete;
    KeyRecoveryParts& operator=(const KeyRecoveryParts&) = delete;

    EncryptionManager& encryptionManager();
    SecureStorageManager& storageManager();

    // --- ShellVaultKeyServices ---
    bool encryptedDataFolderExists() const override;
    void checkEncryptionKey(std::function<void(bool available)> done) override;
    bool isActiveKeyUnavailable() const override;
    void startKeyRecovery(std::function<void()> refreshStatusAppearance) override;
    void stopKeyRecovery() override;
    void retryEncryptionKey() override;

    // Quit, in the container's order: the controller goes before the capture it hooks into.
    void releaseController();

private:
    explicit KeyRecoveryParts(Inputs inputs);

    Inputs inputs_;
    std::unique_ptr<SecureStorageManager> storage_;
    // Where captured clips' payload files are written and flushed; declared after the storage
    // so that it runs the writes posted to it, and stops, before the storage goes.
    std::unique_ptr<SerialQueue> payloadWrites_;
    std::unique_ptr<EncryptionManager> encryption_;
    std::shared_ptr<EncryptionKeyRecoveryController> keyRecovery_;
};

} // namespace velmora
