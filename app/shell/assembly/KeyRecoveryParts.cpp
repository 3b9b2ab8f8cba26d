/*
 * Makes the vault key's storage, encryption manager and recovery controller on demand and answers
 * the shell's questions about the key. The two managers are built at the first request and reused
 * after that. The controller exists only from startKeyRecovery until releaseController; stopping
 * without one does nothing, and a retry without one reports that recovery is not available.
 */
#include "app/shell/assembly/KeyRecoveryParts.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <filesystem>
#include <system_error>

namespace velmora {

std::unique_ptr<KeyRecoveryParts> KeyRecoveryParts::build(Inputs inputs) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<KeyRecoveryParts>(new KeyRecoveryParts(std::move(inputs)));
}

KeyRecoveryParts::KeyRecoveryParts(Inputs inputs) : inputs_(std::move(inputs)) {}

KeyRecoveryParts::~KeyRecoveryParts() = default;

SecureStorageManager& KeyRecoveryParts::storageManager() {
    if (!storage_) {
        storage_ = std::make_unique<SecureStorageManager>(inputs_.dataFolder / "EncryptedData", *inputs_.main,
                                                          *inputs_.background);
        // The write queue is made and attached before the storage is first handed out, so no
        // caller gets a storage without it.
        payloadWrites_ = std::make_unique<SerialQueue>("payload write");
        storage_->setPayloadWriteExecutor(*payloadWrites_);
    }
    return *storage_;
}

EncryptionManager& KeyRecoveryParts::encryptionManager() {
    if (!encryption_) {
        encryption_ =
            std::make_unique<EncryptionManager>(*inputs_.keyRotation, *inputs_.notificationCenter, *inputs_.background);
    }
    return *encryption_;
}

// Looks at the disk without creating the storage. symlink_status does not follow a link, so a link
// whose target is gone still counts as existing, and the error code overload keeps a failed look
// from throwing.
bool KeyRecoveryParts::encryptedDataFolderExists() const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(inputs_.dataFolder / "EncryptedData", error));
}

// The key is prepared on the background executor and the answer posted back to main. The closure
// holds the two pointers and not this object, so both must outlive the queued work.
void KeyRecoveryParts::checkEncryptionKey(std::function<void(bool)> done) {
    KeyRotationManager* keys = inputs_.keyRotation;
    Executor* main = inputs_.main;
    inputs_.background->post([keys, main, done = std::move(done)] {
        const bool available = keys->prepareActiveKey();
        main->post([done, available] { done(available); });
    });
}

bool KeyRecoveryParts::isActiveKeyUnavailable() const { return inputs_.keyRotation->isActiveKeyUnavailable(); }

// Without lock signals no controller is made, so a later retry also ends in the not-available
// report.
void KeyRecoveryParts::startKeyRecovery(std::function<void()> refreshStatusAppearance) {
    if (!inputs_.lockBoundaries) {
        inputs_.notAvailable("Key recovery at unlock");
        return;
    }
    auto hooks = inputs_.recoveryHooks();
    EncryptionKeyRecoveryController::Dependencies dependencies{
        *inputs_.keyRotation, std::move(hooks),    *inputs_.lockBoundaries,  *inputs_.notificationCenter,
        *inputs_.main,        *inputs_.background, inputs_.reloadCategories, std::move(refreshStatusAppearance),
        inputs_.popupVisibility};
    keyRecovery_ = EncryptionKeyRecoveryController::create(std::move(dependencies));
    keyRecovery_->start();
}

void KeyRecoveryParts::stopKeyRecovery() {
    if (keyRecovery_) keyRecovery_->stop();
}

void KeyRecoveryParts::retryEncryptionKey() {
    if (!keyRecovery_) {
        inputs_.notAvailable("Key recovery at unlock");
        return;
    }
    auto retry = keyRecovery_->recoverOnUserActionIfEligible();
    spawn(*inputs_.main, std::move(retry));
}

void KeyRecoveryParts::releaseController() { keyRecovery_.reset(); }

} // namespace velmora
