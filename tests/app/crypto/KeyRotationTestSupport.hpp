#pragma once

#include "CryptoTestSupport.hpp"

#include "app/crypto/keychain/KeyRotationManager.hpp"

namespace velmora::testing {

// A key manager over a keychain front whose items live in memory and can be
// made to fail, with a manual clock and a recording audit sink.
class KeyRotationTest : public ::testing::Test {
protected:
    std::unique_ptr<KeyRotationManager> makeManager(bool inMemoryKey = false) {
        return std::make_unique<KeyRotationManager>(*front, inMemoryKey, [this] { return clock.wallNow(); },
                                                    [this](const SecurityAuditEvent& event) {
                                                        std::lock_guard guard(eventsMutex);
                                                        events.push_back(event);
                                                    });
    }
    std::vector<SecurityAuditEvent> auditEvents() {
        std::lock_guard guard(eventsMutex);
        return events;
    }
    // A data item read past the key manager (the front's own view).
    std::optional<Bytes> pointer() {
        return front->retrieveData("encryption_key_current_id", false, false, KeychainImplementation::fileBased, false);
    }
    void putKey(const std::string& keyId, const Bytes& key) {
        front->storeData(key, "encryption_key_" + keyId, KeychainWriteMode::addOnly,
                         KeychainImplementation::dataProtection);
    }

    std::shared_ptr<ScriptedItems> items = std::make_shared<ScriptedItems>();
    ManualClock clock;
    std::unique_ptr<KeychainManager> front = std::make_unique<KeychainManager>(
        items, SecureEnclaveBackend::system(), false, std::string("com.velmora.app"), true,
        [this] { return clock.wallNow(); });
    std::mutex eventsMutex;
    std::vector<SecurityAuditEvent> events;
    std::unique_ptr<KeyRotationManager> manager = makeManager();
};

} // namespace velmora::testing
