#pragma once

#include "app/shell/assembly/ShellPartsBasics.hpp"
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace velmora {

class CategoryOrganizationCoordinator;
class CategoryRuleList;
class CategoryStoreDirectory;
class Clock;
class EncryptionManager;
class Executor;
class HistoryParts;
class KeyRotationManager;
class KeychainManager;
class NotificationCenter;
class UserDefaults;

// The categories, as the container holds them, each made on first use: the category store of each
// settings object (the shared one for ours), the categorizer with its own queue, and the one
// organization coordinator (filing, backfill, management) over the history's view for it, and the
// ordered rule list the settings edit. Lives on the main executor.
class CategoryParts {
public:
    // Everything here outlives the parts; the encryption the stores seal with is asked for when
    // they are first read.
    struct Inputs : ShellPartsBasics {
        // The history whose view the coordinator files clips through, once the manager is made.
        HistoryParts* history = nullptr;
        std::function<EncryptionManager&()> encryptionManager;
    };
    static std::unique_ptr<CategoryParts> build(Inputs inputs);
    ~CategoryParts();
    CategoryParts(const CategoryParts&) = delete;
    CategoryParts& operator=(const CategoryParts&) = delete;

    // The category store of each settings object (the shared one for ours).
    CategoryStoreDirectory& categoryStores();
    // The one organization coordinator (filing, backfill, management).
    CategoryOrganizationCoordinator& categoryCoordinator();
    // The ordered rule list the settings edit, over the shared store (main thread).
    CategoryRuleList& categoryRuleList();
    // The user's rules grouped by category, read from the store at each call.
    SmartCategoryMatcher categoryRuleMatcher();
    // The legacy category keys move into the sealed store once its replacement is on disk,
    // flushed and read back equal; true when they moved.
    bool migrateCategoryStore();

    // Quit, in the container's order: the categorizer's queue takes no more work, and the rule
    // list and the coordinator go before the history's view they wrap.
    void stop();

private:
    struct Parts;
    explicit CategoryParts(Inputs inputs);
    EncryptionManager& encryptionManager() { return inputs_.encryptionManager(); }

    Inputs inputs_;
    Executor& main_;
    const Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& center_;
    KeychainManager& keychain_;
    KeyRotationManager& keyRotation_;
    const std::filesystem::path& dataFolder_;
    const bool testingMode_;
    std::unique_ptr<Parts> parts_;
};

} // namespace velmora
