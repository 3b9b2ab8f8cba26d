#pragma once

#include "app/intelligence/categories/CategoryStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Mutex.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace velmora {

class Clock;
class EncryptionManager;
class UserDefaults;

// Hands out the category store of a settings object: the shared store on
// "<data folder>/category-store.json" for the standard settings, and for any
// other settings object a store of its own on "category-store-<UUID>.json",
// a new name for every store made, so such a file is private to one run.
// Stores of other settings live as long as their settings object.
//
// In testing mode the stores observe a private notification center instead of
// the application's, and the shared store leaves an unreadable file in place
// unless VELMORA_TEST_DATA_DIR is set (to any value).
class CategoryStoreDirectory {
public:
    struct Environment {
        std::filesystem::path dataFolder{};
        const EncryptionManager* encryption = nullptr;
        std::function<bool()> isKeyUnavailable{};
        NotificationCenter* notificationCenter = nullptr;
        bool isTestingMode = false;
        const Clock* clock = nullptr;
    };

    CategoryStoreDirectory(Environment environment, const UserDefaults& standardDefaults);
    CategoryStoreDirectory(const CategoryStoreDirectory&) = delete;
    CategoryStoreDirectory& operator=(const CategoryStoreDirectory&) = delete;

    CategoryStore& shared() { return *shared_; }
    // The shared store for the standard settings; otherwise the store cached
    // for `defaults`, made on the first request.
    std::shared_ptr<CategoryStore> store(const std::shared_ptr<const UserDefaults>& defaults);
    std::shared_ptr<CategoryStore> sharedStore() { return shared_; }

    static constexpr const char* testDataDirectoryVariable = "VELMORA_TEST_DATA_DIR";

private:
    std::unique_ptr<CategoryStore> make(std::filesystem::path fileURL, bool leavesUnreadableFileInTestingMode);

    Environment environment_;
    NotificationCenter privateCenter_{};
    const UserDefaults& standardDefaults_;
    std::shared_ptr<CategoryStore> shared_;
    Mutex cacheMutex_;
    struct Entry {
        std::weak_ptr<const UserDefaults> defaults{};
        std::shared_ptr<CategoryStore> store{};
    };
    std::map<const UserDefaults*, Entry> cache_ GUARDED_BY(cacheMutex_){};
};

} // namespace velmora
