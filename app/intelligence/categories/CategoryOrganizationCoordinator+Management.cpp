/*
 * Creates, renames and deletes user categories and carries a rename or deletion through to what
 * refers to the old name. Checks run first against a snapshot of the store's record, and rename
 * and delete look the category up again inside the write. After the list is written, retag moves
 * the labels on loaded clips and unloaded history rows, and reconcileRules moves or drops the
 * rules; an absent new name stands for deletion in both. Names are matched without regard to
 * letter case.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

std::optional<std::size_t> managementIndexOf(const std::vector<std::string>& categories, std::string_view name) {
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (CategoryNames::equalIgnoringCase(categories[i], name)) return i;
    }
    return std::nullopt;
}

// Returns the reserved spelling, not the one typed, so the refusal can quote the existing name:
// `OTHER` against `Other` gives `Other`.
std::optional<std::string> managementFirstClash(const std::vector<std::string>& reserved, std::string_view name) {
    for (const std::string& candidate : reserved) {
        if (CategoryNames::equalIgnoringCase(candidate, name)) return candidate;
    }
    return std::nullopt;
}

// The cleaner refuses the built-in labels outright; a name it refused that is
// one of them (spacing and letter case aside) is reported as that clash.
std::optional<CategoryCreationError> managementRefusal(std::string_view proposed) {
    std::string collapsed;
    bool pendingSpace = false;
    // A run of white space becomes one space, written only when another character follows: `two`,
    // a tab, a newline and `words` become `two words`.
    for (const char c : Text::trimmingSpacesAndNewlines(proposed)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !collapsed.empty()) collapsed += ' ';
        pendingSpace = false;
        collapsed += c;
    }
    for (const std::string& name : CategoryOrganizationCoordinator::reservedNames({})) {
        if (CategoryNames::equalIgnoringCase(name, collapsed)) return CategoryCreationError::duplicate(name);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> CategoryOrganizationCoordinator::reservedNames(const std::vector<std::string>& besides) {
    std::vector<std::string> names(ClipCategorizer::starterTaxonomy.begin(), ClipCategorizer::starterTaxonomy.end());
    names.emplace_back(CategoryNames::otherLabel);
    names.insert(names.end(), besides.begin(), besides.end());
    return names;
}

std::vector<std::string> CategoryOrganizationCoordinator::declined(const std::vector<std::string>& names,
                                                                   std::string_view adding) {
    // The set drops duplicates and sorts: `b` with `A` added gives `a`, `b`. Only the added name
    // is lowercased here; the earlier ones are kept as stored.
    std::set<std::string> merged(names.begin(), names.end());
    merged.insert(Text::lowercased(adding));
    return {merged.begin(), merged.end()};
}

CategoryResult<std::string> CategoryOrganizationCoordinator::createCategory(std::string_view name) {
    const CategoryStore::Record record = categoryStore_.record();
    // A list of 11 may still grow to 12; a list of 12 is refused before the name is looked at.
    if (record.categories.size() >= CategoryNames::maxUserCategories) {
        return CategoryCreationError::capReached(static_cast<std::int64_t>(CategoryNames::maxUserCategories));
    }
    // Empty lists keep clashes with user categories out of the cleaner, so they can be reported by
    // name below, and let the user take a name that was declined before.
    const std::optional<std::string> sanitized = CategoryDiscoveryEngine::sanitizeProposedName(name, {}, {}, {});
    if (!sanitized) {
        if (auto clash = managementRefusal(name)) return *clash;
        return CategoryCreationError::of(CategoryCreationError::Kind::invalidName);
    }
    if (auto clash = managementFirstClash(reservedNames(record.categories), *sanitized)) {
        return CategoryCreationError::duplicate(*clash);
    }
    // The new category goes to the front, while discovery appends: `A`, `B` with `C` created
    // becomes `C`, `A`, `B`.
    std::vector<std::string> categories{*sanitized};
    categories.insert(categories.end(), record.categories.begin(), record.categories.end());
    if (!categoryStore_.setCategories(std::move(categories))) {
        return CategoryCreationError::of(CategoryCreationError::Kind::categoriesUnavailable);
    }
    postChange();
    return *sanitized;
}

CategoryResult<std::string> CategoryOrganizationCoordinator::renameCategory(std::string_view current,
                                                                            std::string_view proposed) {
    const CategoryStore::Record record = categoryStore_.record();
    const std::optional<std::size_t> index = managementIndexOf(record.categories, current);
    if (!index) return CategoryCreationError::of(CategoryCreationError::Kind::unknownCategory);
    const std::string stored = record.categories[*index];

    const std::optional<std::string> sanitized = CategoryDiscoveryEngine::sanitizeProposedName(proposed, {}, {}, {});
    if (!sanitized) {
        if (auto clash = managementRefusal(proposed)) return *clash;
        return CategoryCreationError::of(CategoryCreationError::Kind::invalidName);
    }
    // The category's own name is left out, so a change of letter case alone, `work` to `Work`, is
    // not a clash with itself.
    std::vector<std::string> others;
    for (std::size_t i = 0; i < record.categories.size(); ++i) {
        if (i != *index) others.push_back(record.categories[i]);
    }
    if (auto clash = managementFirstClash(reservedNames(others), *sanitized)) {
        return CategoryCreationError::duplicate(*clash);
    }
    // Tested before the list is written, because retag needs the history owner to move the clips.
    if (historyOwner_.expired()) return CategoryCreationError::of(CategoryCreationError::Kind::itemsUnavailable);

    // The list is written first: clips and rules move only once it names the new
    // category, so a refused write leaves nothing filed under a name the list lacks.
    const bool declines = !CategoryNames::equalIgnoringCase(stored, *sanitized);
    const bool written = categoryStore_.tryMutate([&](CategoryStore::Record& change) {
        // The index from the snapshot may be stale by now, so the stored name is found again in
        // the record being written; if it has gone, the change is refused.
        const std::optional<std::size_t> at = managementIndexOf(change.categories, stored);
        if (!at) return false;
        change.categories[*at] = *sanitized;
        // Without this test a change of letter case would add the lowercase form of a name still
        // in use to the declined names.
        if (declines) change.declinedNames = declined(change.declinedNames, stored);
        return true;
    });
    if (!written) return CategoryCreationError::of(CategoryCreationError::Kind::categoriesUnavailable);

    retag(stored, *sanitized);
    reconcileRules(stored, *sanitized);
    return *sanitized;
}

std::optional<CategoryCreationError> CategoryOrganizationCoordinator::deleteCategory(std::string_view name) {
    const CategoryStore::Record record = categoryStore_.record();
    const std::optional<std::size_t> index = managementIndexOf(record.categories, name);
    // An unknown name gives the same result as a finished deletion, so deleting twice is no error.
    if (!index) return std::nullopt;
    const std::string stored = record.categories[*index];
    if (historyOwner_.expired()) return CategoryCreationError::of(CategoryCreationError::Kind::itemsUnavailable);

    // As with rename: the list first, the clips and rules after it.
    const bool written = categoryStore_.tryMutate([&](CategoryStore::Record& change) {
        const std::optional<std::size_t> at = managementIndexOf(change.categories, stored);
        if (!at) return false;
        change.categories.erase(change.categories.begin() + static_cast<std::ptrdiff_t>(*at));
        // Discovery passes the declined names to the cleaner, so a category the user deleted is
        // known there as unwanted.
        change.declinedNames = declined(change.declinedNames, stored);
        return true;
    });
    if (!written) return CategoryCreationError::of(CategoryCreationError::Kind::categoriesUnavailable);

    retag(stored, std::nullopt);
    reconcileRules(stored, std::nullopt);
    return std::nullopt;
}

bool CategoryOrganizationCoordinator::retag(const std::string& from, const std::optional<std::string>& to) {
    const auto owner = historyOwner_.lock();
    if (!owner) {
        // The category list has already changed by the time retag runs, so the change is announced
        // even when no clip can be relabelled.
        postChange();
        return false;
    }
    std::vector<std::string> metadataIDs;
    // A copy of its own: clips are relabelled as it goes (see applyRuleToLoadedItems).
    const std::vector<VelmoraItem> loaded = *owner->loadedItems();
    for (const VelmoraItem& item : loaded) {
        if (item.metadata && item.metadata->category &&
            CategoryNames::equalIgnoringCase(*item.metadata->category, from)) {
            metadataIDs.push_back(item.id);
        }
        // A clip carries two separate labels, one in its metadata and one from content rules;
        // either may match alone, so each has its own test.
        if (item.contentRuleCategory && CategoryNames::equalIgnoringCase(*item.contentRuleCategory, from)) {
            owner->setLoadedContentRuleCategory(item.id, to);
            owner->refreshSnippetCount();
            rewriteContentRuleLabelDurably(item.id, to);
        }
    }

    bool rowsChanged = false;
    std::vector<ClipboardHistoryMetadata> rows = owner->unloadedHistoryRows();
    for (ClipboardHistoryMetadata& row : rows) {
        if (!row.category || !CategoryNames::equalIgnoringCase(*row.category, from)) continue;
        rewriteCachedCategory(row.id, to);
        // The row is replaced before it is queued, so the store receives the new label; the same
        // row then goes back with the whole list below.
        row = row.withCategory(to);
        owner->enqueueHistoryStoreUpsert(row);
        rowsChanged = true;
    }
    if (rowsChanged) owner->setUnloadedHistoryRows(std::move(rows));

    for (const std::string& id : metadataIDs) {
        writeCategory(to, id, false, false);
        if (const std::optional<VelmoraItem> item = owner->loadedItem(id)) owner->recordHistoryStoreUpsert(*item);
    }
    if (!metadataIDs.empty() || rowsChanged) owner->saveClipboardHistoryAsync();
    postChange();
    return true;
}

void CategoryOrganizationCoordinator::rewriteCachedCategory(const std::string& id,
                                                            const std::optional<std::string>& to) {
    const std::optional<ClipboardMetadata> entry = metadataTable_.retrieveClipboardMetadata(id);
    // An entry without a category stays so: this replaces a cached label and does not add one.
    if (!entry || !entry->category) return;
    metadataTable_.storeClipboardMetadata(entry->withCategory(to), id);
}

void CategoryOrganizationCoordinator::reconcileRules(const std::string& from, const std::optional<std::string>& to) {
    const CategoryStore::Record record = categoryStore_.record();
    if (!record.rulesConfigured && record.rules.empty()) return;
    // Rebuilt in the same order, since applyRuleToLoadedItems gives earlier rules precedence. On a
    // rename a rule keeps its id, query and enabled state; on a deletion it is left out.
    std::vector<CategoryRule> rules;
    for (const CategoryRule& rule : record.rules) {
        if (!CategoryNames::equalIgnoringCase(rule.category, from)) {
            rules.push_back(rule);
        } else if (to) {
            CategoryRule moved = rule;
            moved.category = *to;
            rules.push_back(std::move(moved));
        }
    }
    if (rules != record.rules) (void)categoryStore_.setRules(std::move(rules));
}

} // namespace velmora
