/*
 * Creates category stores and decides which one belongs to a settings object. Each store comes
 * from make(), which chooses the notification center and the sealing functions. The constructor
 * builds the shared store, while store() builds the others on request and caches them by the
 * address of their settings object under cacheMutex_.
 */
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdlib>

namespace velmora {

CategoryStoreDirectory::CategoryStoreDirectory(Environment environment, const UserDefaults& standardDefaults)
    : environment_(std::move(environment)), standardDefaults_(standardDefaults) {
    // Only the variable's presence counts, so an empty value also gives false. The store uses this
    // flag in testing mode only.
    const bool leaves = std::getenv(testDataDirectoryVariable) == nullptr;
    shared_ = make(environment_.dataFolder / CategoryStore::fileName, leaves);
}

std::unique_ptr<CategoryStore> CategoryStoreDirectory::make(std::filesystem::path fileURL,
                                                            bool leavesUnreadableFileInTestingMode) {
    NotificationCenter* center = environment_.isTestingMode ? &privateCenter_ : environment_.notificationCenter;
    if (environment_.encryption == nullptr) {
        // Without sealing nothing can be read or written: every access waits for a key.
        return std::make_unique<CategoryStore>(CategoryStore::Environment{
            std::move(fileURL),
            [](const Bytes&, const std::optional<Bytes>&) -> EncryptedData {
                // The store answers this code with awaitingKey, so an envelope that reaches this
                // point is neither set aside nor overwritten.
                throw EncryptionError(EncryptionError::Code::keyNotAvailable);
            },
            [](const EncryptedData&) -> Bytes { throw EncryptionError(EncryptionError::Code::keyNotAvailable); },
            [] { return true; }, center, leavesUnreadableFileInTestingMode, environment_.isTestingMode,
            environment_.clock});
    }
    return std::make_unique<CategoryStore>(std::move(fileURL), *environment_.encryption, environment_.isKeyUnavailable,
                                           center, leavesUnreadableFileInTestingMode, environment_.isTestingMode,
                                           environment_.clock);
}

std::shared_ptr<CategoryStore> CategoryStoreDirectory::store(const std::shared_ptr<const UserDefaults>& defaults) {
    // Compared by address: a copy of the standard settings with equal content gets its own store.
    if (!defaults || defaults.get() == &standardDefaults_) return shared_;
    MutexLock lock(cacheMutex_);
    // Must run before the lookup. The key is a raw address, and a new settings object may be
    // created where a destroyed one was; without this step it would receive the old object's
    // store.
    std::erase_if(cache_, [](const auto& entry) { return entry.second.defaults.expired(); });
    auto found = cache_.find(defaults.get());
    if (found != cache_.end()) return found->second.store;
    const auto name = "category-store-" + Uuid::random().uuidString() + ".json";
    std::shared_ptr<CategoryStore> created = make(environment_.dataFolder / name, false);
    // The entry holds the settings weakly, so the cache does not keep them alive. Dropping an
    // entry releases only the cache's share, and a caller that still holds the store can go on
    // using it.
    cache_.emplace(defaults.get(), Entry{defaults, created});
    return created;
}

} // namespace velmora
