#pragma once

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace velmora::testing {

// One fixed master key that a test can take away and give back.
class SwitchableKeyProvider : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override {
        if (!hasKey) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {key(), "category-test-key"};
    }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override {
        if (!hasKey) return std::nullopt;
        return key();
    }
    static SymmetricKey key() {
        std::array<std::uint8_t, 32> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
    bool hasKey = true;
};

// A data folder, a key and a clock for category stores over real sealing.
// Hooks run inside the store's sealing and opening, where a test can post a
// vault lock or fail on purpose.
class CategoryStoreBench {
public:
    SwitchableKeyProvider keys;
    EncryptionManager encryption{keys};
    TemporaryFolder folder;
    NotificationCenter center;
    ManualClock clock;
    std::filesystem::path url = folder / CategoryStore::fileName;
    std::function<void()> beforeSeal;
    std::function<void()> beforeOpen;
    int seals = 0;
    int opens = 0;

    CategoryStore::Environment environment(bool leavesInTesting = false, bool testingMode = false) {
        CategoryStore::Environment environment;
        environment.fileURL = url;
        environment.seal = [this](const Bytes& plaintext, const std::optional<Bytes>& associatedData) {
            ++seals;
            if (beforeSeal) beforeSeal();
            return encryption.encrypt(plaintext, associatedData);
        };
        environment.open = [this](const EncryptedData& envelope) {
            ++opens;
            if (beforeOpen) beforeOpen();
            return encryption.decrypt(envelope);
        };
        environment.isKeyUnavailable = [this] { return !keys.hasKey; };
        environment.notificationCenter = &center;
        environment.leavesUnreadableFileInTestingMode = leavesInTesting;
        environment.isTestingMode = testingMode;
        environment.clock = &clock;
        return environment;
    }

    std::unique_ptr<CategoryStore> makeStore(bool leavesInTesting = false, bool testingMode = false) {
        return std::make_unique<CategoryStore>(environment(leavesInTesting, testingMode));
    }

    Bytes fileBytes() const { return Files::readFile(url, 1 << 24); }
    std::string fileText() const {
        const Bytes bytes = fileBytes();
        return std::string(bytes.begin(), bytes.end());
    }
    void writeFile(const std::string& text) { Files::atomicWrite(url, text); }
    // A sealed envelope of `plaintext` under `label` (the store's by default).
    std::string sealedText(const std::string& plaintext, std::optional<Bytes> label = CategoryStore::sealedLabel()) {
        return encryption.encrypt(Bytes(plaintext.begin(), plaintext.end()), label).encode();
    }
    // Names in the data folder, sorted.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

inline CategoryRule makeRule(std::string name, std::string query, std::string category, bool enabled = true) {
    CategoryRule rule;
    rule.name = std::move(name);
    rule.query = std::move(query);
    rule.category = std::move(category);
    rule.isEnabled = enabled;
    return rule;
}

} // namespace velmora::testing
