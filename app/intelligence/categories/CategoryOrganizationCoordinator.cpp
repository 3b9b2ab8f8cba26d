/*
 * Files clips under categories and keeps the stored and loaded copies of a clip's label in step. A
 * capture passes cheap refusals on the main executor, waits for the categorizer's label, returns
 * to main and is checked again before writeCategory stores it. That method is the shared write
 * path: it updates the metadata table and the loaded clip, saves if asked, then posts the change.
 * Vault notifications are also moved to the main executor, where they reset the category store.
 * Work that can outlast the coordinator tests a weak liveness pointer before touching its members.
 */
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"

#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <exception>

namespace velmora {

namespace {

// Gives back a capture filing's place when the filing ends, however it ends.
class InFlightFilingSlot {
public:
    // Takes the place at once, so the caller must test the limit before building a slot.
    InFlightFilingSlot(std::weak_ptr<bool> alive, int& counter) : alive_(std::move(alive)), counter_(counter) {
        ++counter_;
    }
    ~InFlightFilingSlot() {
        // The counter is a member of the coordinator, which may be gone when a suspended filing
        // ends. An expired pointer means the reference dangles, so the count is left alone.
        if (alive_.lock()) --counter_;
    }
    // A copy would give the same place back twice.
    InFlightFilingSlot(const InFlightFilingSlot&) = delete;
    InFlightFilingSlot& operator=(const InFlightFilingSlot&) = delete;

private:
    std::weak_ptr<bool> alive_;
    int& counter_;
};

std::optional<std::string> coordinatorCategoryOf(const VelmoraItem& item) {
    // Only an unset rule label falls through to the metadata; an empty string still counts as set.
    if (item.contentRuleCategory) return item.contentRuleCategory;
    if (item.metadata) return item.metadata->category;
    return std::nullopt;
}

} // namespace

CategoryOrganizationCoordinator::CategoryOrganizationCoordinator(Dependencies dependencies)
    : main_(dependencies.main),
      background_(dependencies.background != nullptr ? *dependencies.background : dependencies.main),
      clock_(dependencies.clock), defaults_(dependencies.defaults), categoryStore_(dependencies.categoryStore),
      categorizer_(dependencies.categorizer), notificationCenter_(dependencies.notificationCenter),
      metadataTable_(dependencies.metadataTable),
      migrateLegacyCategories_(std::move(dependencies.migrateLegacyCategories)), contentScan_(defaultContentScan),
      embedder_(dependencies.embedder) {
    // The observers hold a weak copy, so they do not keep the flag alive and can tell when the
    // coordinator has gone.
    std::weak_ptr<bool> alive = alive_;
    lockObservation_ = notificationCenter_.addObserver(CategoryStore::vaultDidLock, [this, alive](const Notification&) {
        // The notification may arrive on another thread, so the work is queued on main. The
        // coordinator can be destroyed while it waits there, hence the test inside the posted
        // call. That test covers the whole call only if destruction happens on main as well.
        main_.post([this, alive] {
            if (alive.lock()) onVaultLock();
        });
    });
    unlockObservation_ =
        notificationCenter_.addObserver(CategoryStore::vaultDidUnlock, [this, alive](const Notification&) {
            main_.post([this, alive] {
                if (alive.lock()) onVaultUnlock();
            });
        });
}

CategoryOrganizationCoordinator::~CategoryOrganizationCoordinator() { *alive_ = false; }

bool CategoryOrganizationCoordinator::defaultContentScan(std::string_view text) {
    if (text.empty()) return false;
    // The registry is consulted only when the content scan finds nothing; either finding is
    // enough.
    if (SecretScanner::firstContentFinding(text)) return true;
    return SecretScanner::registryFinding(text).has_value();
}

bool CategoryOrganizationCoordinator::aiLabellingEnabled() const {
    // Labelling is on until the user decides: testing for the key first tells an unset preference
    // from a stored false.
    if (!defaults_.objectForKey(std::string(enabledKey))) return true;
    return defaults_.boolForKey(std::string(enabledKey));
}

bool CategoryOrganizationCoordinator::isTextPrimary(const VelmoraItem& item) {
    // An image or file type rules the clip out even when it also carries text: {text, image} gives
    // false. The preview type decides only when none of the three types is present.
    if (item.contentTypes.contains(ClipboardContentType::image) ||
        item.contentTypes.contains(ClipboardContentType::file)) {
        return false;
    }
    if (item.contentTypes.contains(ClipboardContentType::text)) return true;
    return item.preview.type == ClipboardContentType::text;
}

bool CategoryOrganizationCoordinator::isSensitive(const VelmoraItem& item) const {
    // A false flag spares the scan only for clips that carry text. Any clip that neither flag test
    // settles, including one without metadata, has its content scanned.
    if (item.metadata && item.metadata->hasSensitiveData == false &&
        item.contentTypes.contains(ClipboardContentType::text)) {
        return false;
    }
    if (item.metadata && item.metadata->hasSensitiveData == true) return true;
    return contentScan_(item.content);
}

std::string CategoryOrganizationCoordinator::textOf(const VelmoraItem& item) {
    return item.content.empty() ? item.preview.text : item.content;
}

void CategoryOrganizationCoordinator::postChange() { notificationCenter_.post(categoriesDidChange); }

// The clip is taken by value because the coroutine outlives the caller's expression; the copy also
// serves later as the reference for spotting a changed clip.
Task<void> CategoryOrganizationCoordinator::itemCaptured(VelmoraItem item) {
    co_await resumeOn(main_);
    if (!isTextPrimary(item) || (item.metadata && item.metadata->category)) co_return;
    if (!categorizer_.isEnabled()) co_return;
    if (isSensitive(item)) co_return;
    const std::string text = Text::prefix(textOf(item), labelledCharacters);
    if (text.empty()) co_return;
    // Nothing suspends between this test and the slot below, and both run on main, so two captures
    // cannot take the last place together. With 8 filings under way a ninth is dropped, not
    // queued.
    if (inFlight_ >= maxInFlightCategorizations) co_return;
    std::weak_ptr<bool> alive = alive_;
    // Lives in the coroutine frame, so the place stays taken through the wait, the write and a
    // discovery pass started at the end.
    InFlightFilingSlot slot(alive, inFlight_);

    const CategoryStore::Record record = categoryStore_.record();
    auto labelling = categorizer_.categoryLabel(text, item.contentTypes, record.categories);
    const std::optional<std::string> label = co_await std::move(labelling);
    // The label may arrive on another executor, while the members used below belong to main.
    co_await resumeOn(main_);
    // Must come before the member calls below, since the coordinator may have been destroyed
    // during the wait.
    if (!alive.lock()) co_return;
    // The preference is read after the wait so that switching labelling off also discards labels
    // still on their way.
    if (!label || !aiLabellingEnabled()) co_return;

    if (auto owner = historyOwner_.lock()) {
        const std::optional<VelmoraItem> current = owner->loadedItem(item.id);
        // The clip went, was filed meanwhile, changed, or now holds a secret: the label is stale.
        if (!current || (current->metadata && current->metadata->category) || current->content != item.content ||
            isSensitive(*current)) {
            co_return;
        }
    }
    if (CategoryNames::trimmed(*label).empty()) co_return;
    // Saved, but not marked as a hand-made choice, so a rule label stays in place and the sync
    // revision is not raised.
    writeCategory(*label, item.id, true, false);

    if (*label == CategoryNames::otherLabel) {
        ++uncategorizedSinceDiscovery_;
        if (uncategorizedSinceDiscovery_ >= discoveryThreshold) {
            // Reset before the pass starts, so "Other" labels filed while it runs count towards
            // the next one. The twelfth such label starts a pass and the count returns to 0.
            uncategorizedSinceDiscovery_ = 0;
            auto pass = runDiscoveryPass();
            // Nothing after this wait uses the coordinator except the slot's destructor, which
            // makes its own liveness test.
            co_await std::move(pass);
        }
    }
}

void CategoryOrganizationCoordinator::writeCategory(std::optional<std::string> label, const std::string& id,
                                                    bool persist, bool supersedesRuleLabel) {
    const auto owner = historyOwner_.lock();
    if (!owner) return;
    std::optional<VelmoraItem> item = owner->loadedItem(id);
    if (!item) return;

    // The rule label wins wherever a clip's category is shown, so a hand-made choice would stay
    // hidden unless it were cleared, both in the loaded clip and in its payload.
    if (supersedesRuleLabel && item->contentRuleCategory) {
        owner->setLoadedContentRuleCategory(id, std::nullopt);
        owner->refreshSnippetCount();
        rewriteContentRuleLabelDurably(id, std::nullopt);
    }

    // The table's row is preferred to the loaded copy, and a minimal record is built only when
    // neither exists. The label is then set on that record, so its other fields are carried over.
    std::optional<ClipboardMetadata> metadata = metadataTable_.retrieveClipboardMetadata(id);
    if (!metadata) metadata = item->metadata;
    if (!metadata) {
        metadata = ClipboardMetadata(item->id, std::string(rawValue(item->preview.type)), item->timestamp, item->size,
                                     "", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt);
    }
    const ClipboardMetadata labelled = metadata->withCategory(std::move(label));
    metadataTable_.storeClipboardMetadata(labelled, id);
    owner->setLoadedMetadata(id, labelled);

    owner->refreshSnippetCount();
    // A label the app works out (filing, the backfill, a rule, a renamed category, an import's or
    // a peer's) is no edit of the clip: its modified date and sync version stay, so that it is
    // neither sent to every paired computer nor made newer than a real edit made elsewhere. Each
    // computer files its own clips. A choice the user made by hand is theirs to carry over.
    if (supersedesRuleLabel) owner->bumpSyncRevision(id);
    if (persist) {
        // Read again because `item` is a copy taken before the label and revision changed; saving
        // it would store the old values.
        if (const std::optional<VelmoraItem> updated = owner->loadedItem(id)) owner->recordHistoryStoreUpsert(*updated);
        owner->saveClipboardHistoryAsync();
    }
    // Posted whether or not the clip was persisted, but not when the owner or clip was missing.
    postChange();
}

void CategoryOrganizationCoordinator::rewriteContentRuleLabelDurably(const std::string& id,
                                                                     std::optional<std::string> label) {
    // The task gets the weak owner rather than this object, so it can finish after the coordinator
    // is destroyed.
    spawn(main_, rewriteLabel(historyOwner_, id, std::move(label)));
}

Task<void> CategoryOrganizationCoordinator::rewriteLabel(std::weak_ptr<CategoryHistoryOwner> owner, std::string id,
                                                         std::optional<std::string> label) {
    // The strong reference keeps the owner alive across the wait below.
    const auto history = owner.lock();
    if (!history) co_return;
    std::string failure;
    try {
        auto rewrite = history->rewriteContentRuleCategory(id, std::move(label));
        co_await std::move(rewrite);
    } catch (const std::exception& error) {
        // Failures end here as text for the log: nobody awaits this task, so an exception would
        // have no caller to reach.
        failure = error.what();
    } catch (...) {
        failure = currentExceptionTypeName();
    }
    if (!failure.empty()) {
        const Logger logger{"CategoryOrganization"};
        logger.error("Content-rule label rewrite failed for {}: {}", {pub(id), pub(failure)});
    }
}

CategoryOrganizationCoordinator::ActionAffordances CategoryOrganizationCoordinator::actionAffordances() {
    const CategoryStore::Record record = categoryStore_.record();
    ActionAffordances affordances;
    affordances.assignableCategories = assignableLabels(record.categories);
    affordances.canCreateCategory = true;
    // Keys are lowercased, so a lookup must lowercase the name first: "Work" is found as "work".
    for (const std::string& category : record.categories)
        affordances.userCategoryKeys.insert(Text::lowercased(category));
    return affordances;
}

std::vector<std::string> CategoryOrganizationCoordinator::assignableLabels(
    const std::vector<std::string>& userCategories) {
    std::vector<std::string> labels;
    for (std::string& label : ClipCategorizer::allowedLabels(userCategories)) {
        // "Other" is the categorizer's answer for clips that fit nowhere, so it is not offered as
        // a choice.
        if (!CategoryNames::equalIgnoringCase(label, CategoryNames::otherLabel)) labels.push_back(std::move(label));
    }
    return labels;
}

// Adds loaded clips, counted under the label they are shown by, to history rows that are not
// loaded, counted by their row's category. Case is ignored, and without an owner the result is 0.
std::int64_t CategoryOrganizationCoordinator::itemCount(std::string_view category) const {
    const auto owner = historyOwner_.lock();
    if (!owner) return 0;
    std::int64_t count = 0;
    const auto loaded = owner->loadedItems();
    for (const VelmoraItem& item : *loaded) {
        const std::optional<std::string> filed = coordinatorCategoryOf(item);
        if (filed && CategoryNames::equalIgnoringCase(*filed, category)) ++count;
    }
    for (const ClipboardHistoryMetadata& row : owner->unloadedHistoryRows()) {
        if (row.category && CategoryNames::equalIgnoringCase(*row.category, category)) ++count;
    }
    return count;
}

void CategoryOrganizationCoordinator::onVaultLock() {
    // A store that observes the same centre has already handled the lock itself.
    if (categoryStore_.notificationCenter() != &notificationCenter_) categoryStore_.handleVaultDidLock();
    postChange();
}

void CategoryOrganizationCoordinator::onVaultUnlock() { reloadAfterKeyRecovery(); }

void CategoryOrganizationCoordinator::reloadAfterKeyRecovery() {
    // The store is reset before the legacy move runs, and listeners are told last so that they
    // read the state left by both.
    categoryStore_.resetForKeyRetry();
    if (migrateLegacyCategories_) {
        migrateLegacyCategories_();
    } else {
        logger_.notice("The legacy category move is not available in this build yet");
    }
    postChange();
}

} // namespace velmora
