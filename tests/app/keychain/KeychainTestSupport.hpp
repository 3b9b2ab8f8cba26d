/*
 * Builds the fixture for keychain tests: a KeychainManager on top of a recording item interface,
 * which forwards to the real dictionary mapping over a memory seam. A test acts through the
 * manager, then checks either the recorded dictionaries or the seam's contents, which the helpers
 * read and fill without passing the manager. Scripted outcomes can stand in for lookups to produce
 * results the memory seam would not give. All managers of one test share the same items, seam and
 * clock.
 */
#pragma once

#include "app/crypto/keychain/KeychainManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The two keychain homes, as the tests name them.
inline constexpr auto login = KeychainImplementation::fileBased;
inline constexpr auto dataProtection = KeychainImplementation::dataProtection;

// The KeychainError a call throws, or nothing when it returns normally.
template <typename Body>
std::optional<KeychainError> errorOf(Body&& body) {
    // Other exception types are not caught and escape to the test, so an unexpected failure isn't
    // mistaken for a normal return.
    try {
        body();
    } catch (const KeychainError& error) {
        return error;
    }
    return std::nullopt;
}

// The production item interface over a memory seam, recording every query and
// optionally answering the next copyMatching calls from a script.
class RecordingItems : public KeychainItemOperations {
public:
    explicit RecordingItems(std::shared_ptr<MemoryKeychainSeam> seam) : inner_(std::move(seam)) {}

    KeychainCopyOutcome copyMatching(const KeychainDictionary& query) override {
        {
            // The lock covers only the bookkeeping. It is released before the inner lookup, so the
            // mutex is never held while the seam works.
            std::lock_guard lock(mutex_);
            // Recorded before the script is consulted, so scripted lookups count in queries() and
            // callCount() too.
            queries_.push_back(query);
            // Scripted outcomes are used up in the order they were queued, one per lookup, and the
            // seam is not asked for those. Add, update and remove ignore the script.
            if (!scripted_.empty()) {
                auto outcome = std::move(scripted_.front());
                scripted_.pop_front();
                return outcome;
            }
        }
        return inner_.copyMatching(query);
    }
    OSStatus add(const KeychainDictionary& item) override {
        record(item);
        return inner_.add(item);
    }
    OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributes) override {
        record(query);
        return inner_.update(query, attributes);
    }
    OSStatus remove(const KeychainDictionary& query) override {
        record(query);
        return inner_.remove(query);
    }

    void scriptNextCopy(KeychainCopyOutcome outcome) {
        std::lock_guard lock(mutex_);
        scripted_.push_back(std::move(outcome));
    }
    // Returns a copy, so the caller can walk it while other threads go on recording.
    std::vector<KeychainDictionary> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    std::size_t callCount() const {
        std::lock_guard lock(mutex_);
        return queries_.size();
    }
    // The context the latest call carried, if any.
    std::shared_ptr<AuthenticationContext> lastContext() const {
        // Looks at the latest call of any kind, not just lookups. Null means either that nothing
        // was called or that the call carried no context.
        std::lock_guard lock(mutex_);
        if (queries_.empty()) return nullptr;
        const auto found = queries_.back().find(keychainAttr::useAuthenticationContext);
        if (found == queries_.back().end()) return nullptr;
        return std::get<std::shared_ptr<AuthenticationContext>>(found->second);
    }

private:
    void record(const KeychainDictionary& dictionary) {
        std::lock_guard lock(mutex_);
        queries_.push_back(dictionary);
    }

    KeychainSeamItems inner_;
    // Mutable so that the const readers can lock it as well.
    mutable std::mutex mutex_;
    std::vector<KeychainDictionary> queries_;
    std::deque<KeychainCopyOutcome> scripted_;
};

class KeychainFrontTest : public ::testing::Test {
protected:
    static constexpr const char* group = "com.velmora.app";

    // A second front from this function sees what the first one stored, as both use the same
    // items. The clock is reached through the fixture, so a front must not outlive it. Pass
    // std::nullopt to build one without an access group.
    std::unique_ptr<KeychainManager> makeFront(std::optional<std::string> accessGroup = std::string(group),
                                               SecureEnclaveBackend enclave = SecureEnclaveBackend::system(),
                                               bool movesKeys = true, bool inMemory = false) {
        return std::make_unique<KeychainManager>(items, std::move(enclave), inMemory, std::move(accessGroup),
                                                 movesKeys, [this] { return clock.wallNow(); });
    }

    // The item as the keyring holds it, read past the front.
    std::optional<Bytes> stored(const std::string& service, const std::string& account, KeychainHome home) {
        KeychainQuery query{service, account, home, true};
        auto read = seam->read(query);
        return read.item ? std::optional<Bytes>(read.item->data) : std::nullopt;
    }
    std::optional<Bytes> storedData(const std::string& account, KeychainHome home) {
        // Each home has its own service name, so the service and the home in a query have to
        // change together.
        return stored(home == KeychainHome::login ? "com.velmora.encryption.data"
                                                  : "com.velmora.encryption.data-protection",
                      account, home);
    }
    void putData(const std::string& account, KeychainHome home, const Bytes& data) {
        KeychainItem item;
        item.query = {home == KeychainHome::login ? "com.velmora.encryption.data"
                                                  : "com.velmora.encryption.data-protection",
                      account, home, true};
        item.data = data;
        // A failed ASSERT leaves only this helper and the test carries on. Putting the same
        // account into the same home twice fails here.
        ASSERT_EQ(seam->add(item), KeychainStatus::success);
    }

    // The order of these members matters: items needs the seam, and makeFront needs items.
    // Destruction runs in reverse, so the front goes before the clock it reads.
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<RecordingItems> items = std::make_shared<RecordingItems>(seam);
    ManualClock clock;
    std::unique_ptr<KeychainManager> front = makeFront();
};

} // namespace velmora::testing
