#pragma once

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/selftest/SelfTestReporter.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes each outcome as the harness does and counts the failures.
class RecordingReporter final : public SelfTestReporter {
public:
    std::vector<std::string> lines;
    int failures = 0;

    bool assertThat(bool condition, const std::string& message) override {
        if (!condition) ++failures;
        lines.push_back((condition ? "✅ SELFTEST: " : "❌ SELFTEST: ") + message);
        return condition;
    }
    void recordMarker(const std::string& line) override { lines.push_back(line); }
};

// A keyring whose collection can be locked, answering as the Secret Service
// seam does then: items are still found, but any call that would have to
// unlock answers -25308 unless it may prompt; a prompt is counted (nobody
// answers it in a test) and ends as cancelled.
class LockableSeam final : public KeychainSeam {
public:
    explicit LockableSeam(std::shared_ptr<MemoryKeychainSeam> inner) : inner_(std::move(inner)) {}

    void setLocked(bool locked) { locked_ = locked; }
    int promptsAsked() const { return prompts_; }
    MemoryKeychainSeam& memory() { return *inner_; }

    KeychainStatus add(const KeychainItem& item) override {
        if (locked_) {
            if (present(item.query)) return KeychainStatus::duplicateItem;
            return refuse(item.query);
        }
        return inner_->add(item);
    }
    KeychainStatus update(const KeychainQuery& query, const Bytes& newData) override {
        if (locked_) return present(query) ? refuse(query) : KeychainStatus::itemNotFound;
        return inner_->update(query, newData);
    }
    KeychainReadResult read(const KeychainQuery& query) override {
        if (locked_) return {present(query) ? refuse(query) : KeychainStatus::itemNotFound, std::nullopt};
        return inner_->read(query);
    }
    KeychainReadResult attributes(const KeychainQuery& query) override {
        if (locked_) return {present(query) ? refuse(query) : KeychainStatus::itemNotFound, std::nullopt};
        return inner_->attributes(query);
    }
    KeychainStatus remove(const KeychainQuery& query) override {
        if (locked_) return present(query) ? refuse(query) : KeychainStatus::itemNotFound;
        return inner_->remove(query);
    }
    KeychainListResult accounts(const std::string& service, KeychainHome home) override {
        return inner_->accounts(service, home);
    }

private:
    bool present(KeychainQuery query) {
        query.allowsInteraction = false;
        return inner_->attributes(query).status == KeychainStatus::success;
    }
    KeychainStatus refuse(const KeychainQuery& query) {
        if (!query.allowsInteraction) return KeychainStatus::interactionNotAllowed;
        ++prompts_;
        return KeychainStatus::userCanceled;
    }

    std::shared_ptr<MemoryKeychainSeam> inner_;
    std::atomic<bool> locked_{false};
    std::atomic<int> prompts_{0};
};

// Item operations that pass through, unless a hook answers a call instead.
class ScriptedItems final : public KeychainItemOperations {
public:
    using Hook = std::function<std::optional<OSStatus>(const KeychainDictionary&)>;

    explicit ScriptedItems(std::shared_ptr<KeychainItemOperations> inner) : inner_(std::move(inner)) {}

    Hook onAdd;
    Hook onRemove;

    KeychainItemOperations& inner() { return *inner_; }

    KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override { return inner_->copyMatching(query); }
    OSStatus add(const KeychainDictionary& item) override {
        if (onAdd) {
            if (auto answered = onAdd(item)) return *answered;
        }
        return inner_->add(item);
    }
    OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributes) override {
        return inner_->update(query, attributes);
    }
    OSStatus remove(const KeychainDictionary& query) override {
        if (onRemove) {
            if (auto answered = onRemove(query)) return *answered;
        }
        return inner_->remove(query);
    }

private:
    std::shared_ptr<KeychainItemOperations> inner_;
};

// A keychain front over `items` that keeps data items in the keyring (or, with
// `inMemory`, in memory as with --testing), with the application's access group.
inline std::unique_ptr<KeychainManager> makeFront(std::shared_ptr<KeychainItemOperations> items,
                                                  bool inMemory = false) {
    return std::make_unique<KeychainManager>(std::move(items), SecureEnclaveBackend::system(), inMemory,
                                             std::string("com.velmora.app"), true);
}

// A generic-password item placed in the keyring directly, as another program
// (or an earlier run) would have left it.
inline void putItem(KeychainSeam& seam, const std::string& service, const std::string& account, KeychainHome home,
                    bool synchronizable = false) {
    KeychainItem item;
    item.query = {service, account, home, false};
    item.synchronizable = synchronizable;
    item.data = bytesOf("left");
    seam.add(item);
}

inline bool holdsItem(KeychainSeam& seam, const std::string& service, const std::string& account, KeychainHome home) {
    return seam.attributes({service, account, home, false}).status == KeychainStatus::success;
}

} // namespace velmora::testing
