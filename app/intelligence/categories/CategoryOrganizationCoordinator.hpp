#pragma once

#include "app/intelligence/categories/CategoryHistoryOwner.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class Clock;
class ClipCategorizer;
struct CategoryRuleDraft;
class NotificationCenter;
class SemanticEmbedder;
class UserDefaults;

// Why a category could not be created, renamed or deleted. Equal when the case
// and its payload are equal.
struct CategoryCreationError {
    enum class Kind {
        capReached,
        ruleCapReached,
        duplicate,
        categoriesUnavailable,
        invalidName,
        invalidRule,
        unknownCategory,
        unknownRule,
        itemsUnavailable,
    };
    Kind kind = Kind::invalidName;
    // capReached / ruleCapReached: the limit.
    std::int64_t limit = 0;
    // duplicate: the clashing name as stored.
    std::string existing{};

    static CategoryCreationError capReached(std::int64_t limit) { return {Kind::capReached, limit, {}}; }
    static CategoryCreationError duplicate(std::string existing) { return {Kind::duplicate, 0, std::move(existing)}; }
    static CategoryCreationError of(Kind kind) { return {kind, 0, {}}; }
    bool operator==(const CategoryCreationError&) const = default;
};

// A management operation's result: the value, or why it was refused.
template <typename T>
using CategoryResult = std::variant<T, CategoryCreationError>;

// The one object through which clips get, change and lose their category. A
// clip carries two labels: the content-rule category (set by a rule while the
// clip is built, kept in its payload) and the metadata category (set here: by
// the classifier, backfill, management and the user's own choice). A clip is
// shown under the first when set, else under the second.
//
// Bound to the main executor: every method and the vault observers run there.
// Filing a capture leaves it only to await the categorizer's queue. The
// history owner is attached from outside and held weakly; until it is, the
// operations that need loaded clips do nothing.
class CategoryOrganizationCoordinator {
public:
    static constexpr const char* categoriesDidChange = CategoryStore::categoriesDidChange;
    static constexpr std::string_view enabledKey = "aiOrganizationEnabled";
    // Capture filings waiting on the categorizer at once; more are skipped.
    static constexpr int maxInFlightCategorizations = 8;
    // Characters of a clip handed to the categorizer.
    static constexpr std::size_t labelledCharacters = 65'536;
    // "Other" labels from capture filing that start a theme discovery pass.
    static constexpr int discoveryThreshold = 12;
    static constexpr std::int64_t backfillLimitAfterLaunch = 100;

    struct Dependencies {
        Executor& main;
        UserDefaults& defaults;
        CategoryStore& categoryStore;
        ClipCategorizer& categorizer;
        // Where the change is posted and the vault notifications observed.
        NotificationCenter& notificationCenter;
        CategoryMetadataTable& metadataTable;
        // The date rule application tests clips against.
        const Clock& clock;
        // Where backfill's secret scans run; none: the main executor.
        Executor* background = nullptr;
        // Embeds preview texts for theme discovery; none: the shared embedder.
        SemanticEmbedder* embedder = nullptr;
        // The legacy category keys' move into the sealed store, run after an unlock
        // or a key recovery; none is logged as missing.
        std::function<void()> migrateLegacyCategories{};
    };

    struct ActionAffordances {
        std::vector<std::string> assignableCategories{};
        bool canCreateCategory = true;
        std::set<std::string> userCategoryKeys{};
    };

    struct BackfillCandidate {
        std::string id{};
        std::string text{};
        std::string fullContent{};
        ClipboardContentTypeSet contentTypes{};
        bool needsFullSecretScan = true;
    };

    explicit CategoryOrganizationCoordinator(Dependencies dependencies);
    ~CategoryOrganizationCoordinator();
    CategoryOrganizationCoordinator(const CategoryOrganizationCoordinator&) = delete;
    CategoryOrganizationCoordinator& operator=(const CategoryOrganizationCoordinator&) = delete;

    void attachHistoryOwner(std::weak_ptr<CategoryHistoryOwner> owner) { historyOwner_ = std::move(owner); }
    // Whether the text holds a secret; replaceable for tests.
    void setCapturedItemContentScan(std::function<bool(std::string_view)> scan) { contentScan_ = std::move(scan); }
    static bool defaultContentScan(std::string_view text);

    bool aiLabellingEnabled() const;
    int inFlightCategorizations() const { return inFlight_; }
    int uncategorizedSinceDiscovery() const { return uncategorizedSinceDiscovery_; }

    // Files a newly captured clip with the categorizer.
    Task<void> itemCaptured(VelmoraItem item);
    // Writes a metadata category (none removes it) onto a loaded clip; never fails. Only a choice
    // made by hand (`supersedesRuleLabel`) raises the clip's sync version and modified date.
    void writeCategory(std::optional<std::string> label, const std::string& id, bool persist, bool supersedesRuleLabel);
    // Starts the rewrite of the label inside the clip's payload; does not wait.
    void rewriteContentRuleLabelDurably(const std::string& id, std::optional<std::string> label);

    ActionAffordances actionAffordances();
    static std::vector<std::string> assignableLabels(const std::vector<std::string>& userCategories);
    std::int64_t itemCount(std::string_view category) const;
    static bool isTextPrimary(const VelmoraItem& item);
    // Whether a clip must not be labelled: its metadata says so, or its text holds a secret.
    bool isSensitive(const VelmoraItem& item) const;
    void reloadAfterKeyRecovery();

    // --- backfill (CategoryOrganizationCoordinator+Backfill.cpp) ----------------------
    // Labels at most `max` unfiled loaded clips; the number written. Once
    // `cancellation` fires no further clip is labelled; labels already computed
    // are still written.
    Task<std::int64_t> backfillUncategorizedItems(std::int64_t max, CancellationToken cancellation = {});
    static std::vector<BackfillCandidate> snapshotBackfillCandidates(const std::vector<VelmoraItem>& items,
                                                                     std::int64_t limit);

    // --- management (CategoryOrganizationCoordinator+Management.cpp) ------------------
    CategoryResult<std::string> createCategory(std::string_view name);
    CategoryResult<std::string> renameCategory(std::string_view current, std::string_view proposed);
    std::optional<CategoryCreationError> deleteCategory(std::string_view name);
    // Moves every clip filed under `from` to `to` (none unfiles them); false
    // when no history owner is attached.
    bool retag(const std::string& from, const std::optional<std::string>& to);
    void rewriteCachedCategory(const std::string& id, const std::optional<std::string>& to);
    void reconcileRules(const std::string& from, const std::optional<std::string>& to);
    static std::vector<std::string> declined(const std::vector<std::string>& names, std::string_view adding);
    static std::vector<std::string> reservedNames(const std::vector<std::string>& besides);

    // --- theme discovery (CategoryOrganizationCoordinator+Discovery.cpp) ---------------
    struct DiscoveryCandidate {
        std::string id{};
        std::string text{};
        std::string content{};
    };
    struct DiscoveredTheme {
        std::vector<std::string> itemIds{};
        std::string rawName{};
        std::vector<std::string> snippets{};
    };
    static constexpr std::size_t discoveryWindow = 100;
    static constexpr std::size_t discoveryMinimumClusterSize = 5;
    static constexpr float discoverySimilarityThreshold = 0.75F;
    static constexpr std::size_t discoverySnippets = 8;
    static constexpr std::size_t discoverySnippetCharacters = 120;

    // Looks for a theme among unfiled and "Other" clips and files it under a new category.
    Task<void> runDiscoveryPass();
    bool discoveryRunning() const { return discoveryRunning_; }
    static std::vector<DiscoveryCandidate> discoveryCandidates(const std::vector<VelmoraItem>& items);
    static Task<std::optional<DiscoveredTheme>> findTheme(std::vector<DiscoveryCandidate> candidates,
                                                          std::size_t window, const SemanticEmbedder& embedder,
                                                          ClipCategorizer& categorizer);
    static bool clusterStillStands(const DiscoveredTheme& theme, const std::vector<VelmoraItem>& items);
    void applyDiscoveredTheme(const DiscoveredTheme& theme);

    // --- rules (CategoryOrganizationCoordinator+Rules.cpp) --------------------------------
    // Always files clips from the application under the label; none when refused.
    std::optional<CategoryRule> createSourceAppRule(std::string_view app, std::string_view category);
    // A new category and the rule that files the search's clips into it.
    CategoryResult<CategoryRule> createSavedSearchRule(std::string_view query, std::string_view category);
    CategoryResult<CategoryRule> saveConfiguredCategoryRule(const CategoryRuleDraft& draft);
    // Files the loaded clips the rule matches (and no rule above it in `rules` does).
    void applyRuleToLoadedItems(const CategoryRule& rule, const std::vector<CategoryRule>& rules);
    static bool ruleLabelFits(std::string_view label);

private:
    static std::string textOf(const VelmoraItem& item);
    void postChange();
    void onVaultLock();
    void onVaultUnlock();
    static Task<void> rewriteLabel(std::weak_ptr<CategoryHistoryOwner> owner, std::string id,
                                   std::optional<std::string> label);
    Task<std::vector<std::pair<BackfillCandidate, std::string>>> computeBackfillLabels(
        std::vector<BackfillCandidate> candidates, std::vector<std::string> userCategories,
        CancellationToken cancellation);

    const Logger logger_{"CategoryOrganization"};
    Executor& main_;
    Executor& background_;
    const Clock& clock_;
    UserDefaults& defaults_;
    CategoryStore& categoryStore_;
    ClipCategorizer& categorizer_;
    NotificationCenter& notificationCenter_;
    CategoryMetadataTable& metadataTable_;
    std::function<void()> migrateLegacyCategories_;
    std::function<bool(std::string_view)> contentScan_;
    std::weak_ptr<CategoryHistoryOwner> historyOwner_;
    int uncategorizedSinceDiscovery_ = 0;
    bool discoveryRunning_ = false;
    int inFlight_ = 0;
    SemanticEmbedder* embedder_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObservationToken lockObservation_;
    ObservationToken unlockObservation_;
};

} // namespace velmora
