/*
 * Makes the category services on demand and keeps them in one private struct, so a repeated call
 * gets the object made before. The store directory is the base: the rule list, the coordinator,
 * the matcher and the migration all go through its shared store, and asking for one of them brings
 * the directory up first. The rule list and the coordinator pick their notification centre by the
 * same test, the store's own if it has one and the container's otherwise, so both use the same
 * centre. Nothing here locks, so calls must stay on the main executor. At the quit the queue ends
 * before the objects that use it go.
 */
#include "app/shell/assembly/CategoryParts.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "app/shell/ShellCategoryHistory.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/SerialQueue.hpp"

namespace velmora {

// Members in the order the container made them: the stores, after the encryption manager they
// seal with, then the categorizer's own queue and the coordinator over the history's view.
struct CategoryParts::Parts {
    std::unique_ptr<CategoryStoreDirectory> categoryStores;
    std::unique_ptr<SerialQueue> categorizerQueue;
    std::unique_ptr<ClipGenreModel> genreModel;
    std::unique_ptr<ClipCategorizer> categorizer;
    std::unique_ptr<KeychainCategoryMetadataTable> categoryMetadata;
    std::unique_ptr<CategoryOrganizationCoordinator> categoryCoordinator;
    std::unique_ptr<CategoryRuleList> categoryRuleList;
};

// The constructor is private, out of std::make_unique's reach, hence the plain new.
std::unique_ptr<CategoryParts> CategoryParts::build(Inputs inputs) {
    return std::unique_ptr<CategoryParts>(new CategoryParts(std::move(inputs)));
}

// inputs_ is declared first and so filled first; the other members bind to it, not to the
// moved-from parameter. The pointers dereferenced here must not be null.
CategoryParts::CategoryParts(Inputs inputs)
    : inputs_(std::move(inputs)), main_(*inputs_.main), clock_(*inputs_.clock), settings_(*inputs_.settings),
      center_(*inputs_.notificationCenter), keychain_(*inputs_.keychain), keyRotation_(*inputs_.keyRotation),
      dataFolder_(inputs_.dataFolder), testingMode_(inputs_.testingMode), parts_(std::make_unique<Parts>()) {}

// Defaulted here because Parts is only declared in the header. Its members go in reverse order:
// the coordinator before the categorizer, and the categorizer before its model and queue.
CategoryParts::~CategoryParts() = default;

// Categories: the legacy category keys move into the sealed store once its
// replacement is on disk, flushed and read back equal.
bool CategoryParts::migrateCategoryStore() {
    const auto outcome = categoryStores().shared().migrateFromDefaults(settings_, testingMode_,
                                                                       HistoryLaunchLoad::flushToPermanentStorage);
    // Any outcome but migrated gives false, so false alone does not say why nothing moved.
    return outcome == CategoryStore::MigrationOutcome::migrated;
}

// Categories: the coordinator observes the vault where the shared store does, so
// in testing mode it hears the store's private centre.
CategoryRuleList& CategoryParts::categoryRuleList() {
    if (!parts_->categoryRuleList) {
        // The list hears the store's change notices where the coordinator posts them.
        auto& store = categoryStores().shared();
        NotificationCenter& center = store.notificationCenter() != nullptr ? *store.notificationCenter() : center_;
        parts_->categoryRuleList = std::make_unique<CategoryRuleList>(store, center, main_);
    }
    return *parts_->categoryRuleList;
}

CategoryOrganizationCoordinator& CategoryParts::categoryCoordinator() {
    if (parts_->categoryCoordinator) return *parts_->categoryCoordinator;
    auto& store = categoryStores().shared();
    // Each object below is handed references to those made before it, so the order matters: queue,
    // model, categorizer, then the coordinator over them.
    parts_->categorizerQueue = std::make_unique<SerialQueue>("com.velmora.clipCategorizer");
    parts_->genreModel = std::make_unique<ClipGenreModel>(*parts_->categorizerQueue);
    parts_->categorizer = std::make_unique<ClipCategorizer>(
        *parts_->categorizerQueue, settings_, *parts_->genreModel,
        ClipCategorizerModel::makeLive(settings_, *inputs_.background));
    parts_->categoryMetadata = std::make_unique<KeychainCategoryMetadataTable>(keychain_);
    NotificationCenter& center = store.notificationCenter() != nullptr ? *store.notificationCenter() : center_;
    // The migration callback needs only the stores and the settings, so it does not come back into
    // this getter while the coordinator is still being made.
    CategoryOrganizationCoordinator::Dependencies dependencies{
        .main = main_,
        .defaults = settings_,
        .categoryStore = store,
        .categorizer = *parts_->categorizer,
        .notificationCenter = center,
        .metadataTable = *parts_->categoryMetadata,
        .clock = clock_,
        .background = inputs_.background,
        .embedder = nullptr,
        .migrateLegacyCategories = [this] { migrateCategoryStore(); },
    };
    parts_->categoryCoordinator = std::make_unique<CategoryOrganizationCoordinator>(std::move(dependencies));
    // An empty view is skipped and the coordinator starts without an owner; later calls return at
    // the top and do not attach one here.
    if (const auto& history = inputs_.history->categoryHistory()) {
        parts_->categoryCoordinator->attachHistoryOwner(history);
    }
    return *parts_->categoryCoordinator;
}

SmartCategoryMatcher CategoryParts::categoryRuleMatcher() {
    return SmartCategoryMatcher(categoryStores().shared().record().rules);
}

CategoryStoreDirectory& CategoryParts::categoryStores() {
    if (!parts_->categoryStores) {
        CategoryStoreDirectory::Environment environment;
        environment.dataFolder = dataFolder_;
        environment.encryption = &encryptionManager();
        // Asked afresh each time, so the answer can change once the key can be prepared; note the
        // negation, as prepareActiveKey returns true on success.
        environment.isKeyUnavailable = [this] { return !keyRotation_.prepareActiveKey(); };
        environment.notificationCenter = &center_;
        environment.isTestingMode = testingMode_;
        environment.clock = &clock_;
        parts_->categoryStores = std::make_unique<CategoryStoreDirectory>(std::move(environment), settings_);
        // A test run never opens, sets aside or overwrites a file another build wrote.
        if (testingMode_) parts_->categoryStores->shared().leaveToTheBuildThatWroteIt();
    }
    return *parts_->categoryStores;
}

void CategoryParts::stop() {
    // Null when the coordinator was never asked for; the resets below do nothing on empty
    // pointers.
    if (parts_->categorizerQueue) parts_->categorizerQueue->shutdown();
    parts_->categoryRuleList.reset();
    parts_->categoryCoordinator.reset();
}

} // namespace velmora
