#pragma once

// Private to the KeychainManager*.cpp files.

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <mutex>
#include <utility>

namespace velmora {

// Everything the front changes, touched only on its queue, but for the clip
// metadata: the launch looks it up for every clip it rebuilds, from the pool,
// so that map has a lock of its own instead of a trip to the queue each time.
struct KeychainManager::State {
    std::optional<KeyConflictHandler> keyConflictHandler;
    std::shared_ptr<AuthenticationContext> authenticationContext;
    // Absent: the distant past.
    std::optional<TimePoint> lastContextRefresh;
    std::optional<TimePoint> lastAuthFailure;
    Mutex metadataLock;
    std::map<std::string, ClipboardMetadata> inMemoryMetadataStore GUARDED_BY(metadataLock);
    // On the queue, like the fields above.
    std::map<std::string, Bytes> inMemoryDataStore;
    std::weak_ptr<AuthenticationContext> sharedAuthContext;
    std::optional<SymmetricKey> inMemoryCloudKitSyncKey;
    std::map<std::string, Bytes> sessionDataCache;
};

enum class KeychainManager::WrapOutcomeKind { wrapped, enclaveUnavailable, alreadyWrapped, failed };

struct KeychainManager::WrapOutcome {
    WrapOutcomeKind kind;
    std::string stage; // failed only: "wrap", "verify" or "store"
};

inline const Logger& keychainLog() {
    static const Logger logger("Keyring");
    return logger;
}

// A context that never lets the keyring ask the user.
inline std::shared_ptr<AuthenticationContext> makeNonInteractiveContext() {
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    return context;
}

inline bool isAuthFailureStatus(OSStatus status) {
    return status == errSec::authFailed || status == errSec::userCanceled;
}

template <typename Body>
auto KeychainManager::onQueue(Body&& body) {
    return queue_->sync(std::forward<Body>(body));
}

} // namespace velmora
