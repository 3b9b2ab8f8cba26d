/*
 * Labels loaded text clips that have no category yet, in three steps: a snapshot taken on main_,
 * labels computed from that snapshot, then a write back on main_. Clips and settings may change
 * while the labels are awaited, so the last step looks at each clip again and drops labels that no
 * longer apply. A weak reference to alive_ tells a resumed step whether the coordinator is still
 * there.
 */
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<std::int64_t> CategoryOrganizationCoordinator::backfillUncategorizedItems(std::int64_t max,
                                                                               CancellationToken cancellation) {
    co_await resumeOn(main_);
    if (max <= 0 || !aiLabellingEnabled() || historyOwner_.expired()) co_return 0;
    if (!categorizer_.isEnabled()) co_return 0;
    const std::vector<std::string> userCategories = categoryStore_.record().categories;

    std::vector<BackfillCandidate> candidates;
    {
        // The strong reference ends with this block, so the wait for labels does not keep the
        // history owner alive.
        const auto owner = historyOwner_.lock();
        if (!owner) co_return 0;
        const auto loaded = owner->loadedItems();
        candidates = snapshotBackfillCandidates(*loaded, max);
    }
    if (candidates.empty()) co_return 0;

    std::weak_ptr<bool> alive = alive_;
    auto computing = computeBackfillLabels(std::move(candidates), userCategories, std::move(cancellation));
    const std::vector<std::pair<BackfillCandidate, std::string>> labels = co_await std::move(computing);
    co_await resumeOn(main_);
    if (!alive.lock()) co_return 0;
    const auto owner = historyOwner_.lock();
    if (labels.empty() || !aiLabellingEnabled() || !owner) co_return 0;

    std::int64_t written = 0;
    for (const auto& [candidate, label] : labels) {
        const std::optional<VelmoraItem> item = owner->loadedItem(candidate.id);
        if (!item) continue;
        // The snapshot already left such clips out, but a category may have been filed or the
        // sensitive flag set since then.
        if (item->metadata && (item->metadata->category || item->metadata->hasSensitiveData == true)) continue;
        // Changed while it was being labelled: the label belongs to the old text.
        if (textOf(*item) != candidate.fullContent) continue;
        if (CategoryNames::trimmed(label).empty()) continue;
        writeCategory(label, candidate.id, false, false);
        // Read again because `item` was copied before the category was written.
        if (const std::optional<VelmoraItem> updated = owner->loadedItem(candidate.id)) {
            owner->recordHistoryStoreUpsert(*updated);
        }
        ++written;
    }
    if (written > 0) owner->saveClipboardHistoryAsync();
    co_return written;
}

std::vector<CategoryOrganizationCoordinator::BackfillCandidate>
CategoryOrganizationCoordinator::snapshotBackfillCandidates(const std::vector<VelmoraItem>& items, std::int64_t limit) {
    std::vector<BackfillCandidate> candidates;
    for (const VelmoraItem& item : items) {
        // The limit counts accepted clips, not clips looked at: with a limit of 2 and an already
        // filed clip in front, the next two suitable ones are taken.
        if (static_cast<std::int64_t>(candidates.size()) >= limit) break;
        if (!isTextPrimary(item)) continue;
        if (item.metadata && (item.metadata->category || item.metadata->hasSensitiveData == true)) continue;
        BackfillCandidate candidate;
        candidate.fullContent = textOf(item);
        // Only this prefix goes to the categorizer; fullContent is kept for the secret scan and
        // for the comparison before the write.
        candidate.text = Text::prefix(candidate.fullContent, labelledCharacters);
        if (candidate.text.empty()) continue;
        candidate.id = item.id;
        candidate.contentTypes = item.contentTypes;
        // The scan is left out only for a clip that has the text type and an explicit false flag;
        // a missing flag or missing metadata means it is scanned.
        candidate.needsFullSecretScan = !(item.metadata && item.metadata->hasSensitiveData == false &&
                                          item.contentTypes.contains(ClipboardContentType::text));
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

Task<std::vector<std::pair<CategoryOrganizationCoordinator::BackfillCandidate, std::string>>>
CategoryOrganizationCoordinator::computeBackfillLabels(std::vector<BackfillCandidate> candidates,
                                                       std::vector<std::string> userCategories,
                                                       CancellationToken cancellation) {
    std::vector<std::pair<BackfillCandidate, std::string>> labelled;
    // The coordinator may go while labels are computed (the process is quitting).
    std::weak_ptr<bool> alive = alive_;
    for (BackfillCandidate& candidate : candidates) {
        // Cancelling ends the loop but keeps the labels already computed, and the caller still
        // writes them.
        if (cancellation.isCancelled()) break;
        if (candidate.needsFullSecretScan && !candidate.fullContent.empty()) {
            co_await resumeOn(background_);
            if (!alive.lock()) co_return labelled;
            // The whole text is scanned, so a secret found beyond the prefix also keeps the clip
            // away from the categorizer.
            if (contentScan_(candidate.fullContent)) continue;
        }
        auto labelling = categorizer_.categoryLabel(candidate.text, candidate.contentTypes, userCategories);
        std::optional<std::string> label = co_await std::move(labelling);
        if (!alive.lock()) co_return labelled;
        if (label) labelled.emplace_back(std::move(candidate), std::move(*label));
    }
    co_return labelled;
}

} // namespace velmora
