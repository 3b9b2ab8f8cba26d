#pragma once

#include "platform/crypto/SymmetricKey.hpp"

#include <optional>
#include <string>

namespace velmora {

// The master key and its id, as handed to sealing.
struct KeyMaterial {
    SymmetricKey key;
    std::string keyId;
};

// Where EncryptionManager finds master keys (KeyRotationManager in the app).
class EncryptionKeyProvider {
public:
    virtual ~EncryptionKeyProvider() = default;

    // The active master key and its id; throws EncryptionError::keyNotAvailable
    // when no key is loaded.
    virtual KeyMaterial currentKeyMaterial() = 0;
    // The master key for a key id: the key stored under that id, else the
    // active key; absent only when no key is loaded at all.
    virtual std::optional<SymmetricKey> getEncryptionKey(const std::string& keyId) = 0;
};

} // namespace velmora
