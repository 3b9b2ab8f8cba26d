#pragma once

// Private to the KeychainManager*.cpp files.

#include "app/crypto/keychain/KeyConflict.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "core/account/keychain/AuthenticationContext.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// Everything the front changes, touched only on its queue, but for the clip
// metadata: the launch looks it up for every clip it rebuilds, from the pool,
// so that map has a lock of its own instead of a trip to the queue each time.
struct KeychainManagerState {
    using TimePoint = std::chrono::system_clock::time_point;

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

// Runs `body` on the keychain's queue and waits for it.
template <typename Body>
auto onKeychainQueue(SerialQueue& queue, Body&& body) {
    return queue.sync(std::forward<Body>(body));
}

} // namespace velmora
