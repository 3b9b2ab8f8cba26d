/*
 * Gives crypto tests byte helpers and three fakes they can steer: a source of keys, a keychain and
 * a log. Keychain calls pass through `ScriptedItems` to the real item code over a memory seam,
 * unless a status set by the test cuts them short. `LogCapture` takes over the global Logger sink
 * for as long as it lives, so captures that overlap have to end in reverse order. The fakes lock
 * their own bookkeeping because the code under test may call them from other threads. Public
 * fields such as `active` and `onCopy` are outside those locks when a test writes them, so set
 * them before such calls start.
 */
#pragma once

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Reads two digits per byte, so "ff00" gives 255 and 0. A single digit left at the end is dropped,
// and a pair such as "zz" makes std::stoi throw.
inline Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes keyBytes(const SymmetricKey& key) {
    // The bytes are copied inside the callback, because the span is handed out for that call
    // alone.
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); });
}

// A key provider with keys set by the test.
class FakeKeyProvider : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override {
        std::lock_guard guard(mutex_);
        // Counted before the check for a key, so calls that throw are included.
        ++currentKeyCalls;
        if (!active) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {*active, activeId};
    }
    std::optional<SymmetricKey> getEncryptionKey(const std::string& keyId) override {
        std::lock_guard guard(mutex_);
        requestedIds.push_back(keyId);
        // Without an active key nothing is found, even if `stored` has the id. With one, an
        // unknown id falls back to the active key, so a test that needs a missing key has to clear
        // `active`.
        if (!active) return std::nullopt;
        if (auto found = stored.find(keyId); found != stored.end()) return found->second;
        return active;
    }

    std::optional<SymmetricKey> active;
    std::string activeId = "test-v1";
    std::map<std::string, SymmetricKey> stored;
    std::vector<std::string> requestedIds;
    std::atomic<int> currentKeyCalls = 0;

private:
    std::mutex mutex_;
};

// The production item interface over a memory seam; every call can be made
// to fail with a chosen status, and copyMatching calls are counted.
class ScriptedItems : public KeychainItemOperations {
public:
    KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override {
        // Counting and the hook come before the failure check, so they also happen for calls that
        // then fail. The lock is not held while the hook runs, so it may call `failWith` and
        // decide the result of this very call.
        ++copyCalls;
        if (onCopy) onCopy();
        if (auto status = failure()) return {*status, std::nullopt};
        return inner_.copyMatching(query);
    }
    OSStatus add(const KeychainDictionary& item) override {
        if (auto status = failure()) return *status;
        return inner_.add(item);
    }
    OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributes) override {
        if (auto status = failure()) return *status;
        return inner_.update(query, attributes);
    }
    OSStatus remove(const KeychainDictionary& query) override {
        if (auto status = failure()) return *status;
        return inner_.remove(query);
    }

    // The status applies to all four operations and stays until it is replaced; `std::nullopt`
    // lets calls through again.
    void failWith(std::optional<OSStatus> status) {
        std::lock_guard guard(mutex_);
        failure_ = status;
    }

    // Tests can reach the seam directly, past the scripted failures. It must stay declared above
    // `inner_`, which is built from it.
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::atomic<int> copyCalls = 0;
    // Runs at the start of every copyMatching, on the keychain front's queue.
    std::function<void()> onCopy;

private:
    std::optional<OSStatus> failure() {
        // Returns a copy and releases the lock, so it is not held during the call to `inner_`.
        std::lock_guard guard(mutex_);
        return failure_;
    }

    KeychainSeamItems inner_{seam};
    std::mutex mutex_;
    std::optional<OSStatus> failure_;
};

// Collects log lines for the duration of a test.
class LogCapture {
public:
    LogCapture() {
        Logger::setMinimumLevel(LogLevel::debug);
        // The sink captures `this`, and the unnamed string argument is not kept.
        previous_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string& category,
                                           const std::string& message) {
            std::lock_guard guard(mutex_);
            lines_.push_back({level, category, message});
        });
    }
    ~LogCapture() {
        // Puts the earlier sink back, since log lines arriving later would otherwise reach a
        // destroyed object.
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }

    struct Line {
        LogLevel level;
        std::string category;
        std::string message;
    };
    std::vector<Line> lines() const {
        // Returns a copy made under the lock, so `count` can walk through it while other threads
        // go on logging.
        std::lock_guard guard(mutex_);
        return lines_;
    }
    // How many lines of that level contain `fragment`.
    int count(LogLevel level, const std::string& fragment) const {
        int found = 0;
        for (const auto& line : lines()) {
            if (line.level == level && line.message.find(fragment) != std::string::npos) ++found;
        }
        return found;
    }

private:
    Logger::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace velmora::testing
