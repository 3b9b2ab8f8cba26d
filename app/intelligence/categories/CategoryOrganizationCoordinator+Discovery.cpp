/*
 * Looks for one group of similar clips that are unfiled, has the categorizer name it, and files
 * its clips under that name. runDiscoveryPass takes the candidates on main_, awaits findTheme, and
 * comes back to main_ to apply the result. discoveryCandidates decides who is eligible at both
 * ends: it feeds the search and, through clusterStillStands, confirms the group afterwards. The
 * category enters the store before a clip is relabelled, so a refused name leaves the clips as
 * they were.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <map>
#include <set>

namespace velmora {

Task<void> CategoryOrganizationCoordinator::runDiscoveryPass() {
    co_await resumeOn(main_);
    // discoveryRunning_ is read and set on main_ with no wait in between, so a second call that
    // arrives during a pass returns at once.
    if (discoveryRunning_ || !aiLabellingEnabled() || historyOwner_.expired()) co_return;
    if (categoryStore_.record().categories.size() >= CategoryNames::maxUserCategories) co_return;
    discoveryRunning_ = true;
    std::weak_ptr<bool> alive = alive_;

    const SemanticEmbedder& embedder = embedder_ != nullptr ? *embedder_ : SemanticEmbedder::shared();
    std::optional<DiscoveredTheme> theme;
    if (embedder.hasModel()) {
        std::vector<DiscoveryCandidate> candidates;
        if (const auto owner = historyOwner_.lock()) {
            candidates = Signposts::interval(Signposts::ai(), "ai.discovery_snapshot",
                                             [&owner] {
                                                 const auto loaded = owner->loadedItems();
                                                 return discoveryCandidates(*loaded);
                                             });
        }
        {
            const Signposts::ScopedInterval computing(Signposts::ai(), "ai.discovery_compute");
            auto search = findTheme(std::move(candidates), discoveryWindow, embedder, categorizer_);
            theme = co_await std::move(search);
        }
        co_await resumeOn(main_);
        // With the coordinator gone there is no flag left to clear, so the coroutine ends without
        // touching a member.
        if (!alive.lock()) co_return;
    }
    if (theme) Signposts::interval(Signposts::ai(), "ai.discovery_apply", [&] { applyDiscoveredTheme(*theme); });
    discoveryRunning_ = false;
}

std::vector<CategoryOrganizationCoordinator::DiscoveryCandidate> CategoryOrganizationCoordinator::discoveryCandidates(
    const std::vector<VelmoraItem>& items) {
    std::vector<DiscoveryCandidate> candidates;
    for (const VelmoraItem& item : items) {
        if (!isTextPrimary(item)) continue;
        // A clip labelled exactly `Other` still counts as unfiled; this comparison heeds letter
        // case, unlike equalIgnoringCase.
        if (item.metadata && item.metadata->category && *item.metadata->category != CategoryNames::otherLabel) continue;
        // An unset flag passes here; findTheme scans the content itself before it uses the clip.
        if (item.metadata && item.metadata->hasSensitiveData == true) continue;
        candidates.push_back({item.id, item.preview.text, item.content});
    }
    return candidates;
}

Task<std::optional<CategoryOrganizationCoordinator::DiscoveredTheme>> CategoryOrganizationCoordinator::findTheme(
    std::vector<DiscoveryCandidate> candidates, std::size_t window, const SemanticEmbedder& embedder,
    ClipCategorizer& categorizer) {
    std::vector<CategoryDiscoveryEngine::ClusteringItem> vectors;
    std::map<std::string, std::string> texts;
    std::size_t examined = 0;
    for (const DiscoveryCandidate& candidate : candidates) {
        if (examined >= window) break;
        if (defaultContentScan(candidate.content)) continue;
        // Counted once the scan has passed, so refused clips do not use up the window, while clips
        // with blank text or no embedding do: with a window of 3, two refused clips and one blank
        // one leave two places.
        ++examined;
        if (!embedder.hasModel()) continue;
        const std::string trimmed = Text::trimmingSpacesAndNewlines(candidate.text);
        if (trimmed.empty()) continue;
        auto embedding = embedder.embedWithoutBlocking(trimmed);
        std::optional<SemanticEmbedder::Vector> vector = co_await std::move(embedding);
        if (!vector) continue;
        vectors.push_back({candidate.id, std::move(*vector)});
        texts.emplace(candidate.id, candidate.text);
    }
    const std::vector<std::vector<std::string>> clusters =
        CategoryDiscoveryEngine::clusters(vectors, discoveryMinimumClusterSize, discoverySimilarityThreshold);
    if (clusters.empty()) co_return std::nullopt;

    // Only the first cluster is named; the rest are dropped, and a later pass starts over from the
    // clips.
    const std::vector<std::string>& cluster = clusters.front();
    std::vector<std::string> snippets;
    for (std::size_t i = 0; i < cluster.size() && i < discoverySnippets; ++i) {
        const auto text = texts.find(cluster[i]);
        if (text == texts.end()) continue;
        // Redacted before it is cut: a cut made first could split a secret and leave a piece the
        // redactor does not recognise.
        snippets.push_back(Text::prefix(SecretRedactor::redactedPreview(text->second), discoverySnippetCharacters));
    }
    auto naming = categorizer.proposeCategoryName(snippets);
    std::optional<std::string> name = co_await std::move(naming);
    if (!name) co_return std::nullopt;
    co_return DiscoveredTheme{cluster, std::move(*name), std::move(snippets)};
}

bool CategoryOrganizationCoordinator::clusterStillStands(const DiscoveredTheme& theme,
                                                         const std::vector<VelmoraItem>& items) {
    std::set<std::string> ids;
    for (const DiscoveryCandidate& candidate : discoveryCandidates(items)) ids.insert(candidate.id);
    // One lost member is enough to fail: if five clips were grouped and one has since been filed
    // or removed, the theme no longer stands.
    for (const std::string& id : theme.itemIds) {
        if (!ids.contains(id)) return false;
    }
    return true;
}

void CategoryOrganizationCoordinator::applyDiscoveredTheme(const DiscoveredTheme& theme) {
    if (!aiLabellingEnabled()) return;
    const auto owner = historyOwner_.lock();
    if (!owner || !clusterStillStands(theme, *owner->loadedItems())) {
        logger_.info("Discovery: history changed during the pass; theme dropped");
        return;
    }
    std::optional<std::string> name;
    // The cap and the names are checked against the record being changed, since categories may
    // have been added while the theme was computed. The accepted name leaves the lambda through
    // the captured `name`.
    const bool written = categoryStore_.tryMutate([&](CategoryStore::Record& record) {
        if (record.categories.size() >= CategoryNames::maxUserCategories) return false;
        const std::set<std::string> declinedNames(record.declinedNames.begin(), record.declinedNames.end());
        name = CategoryDiscoveryEngine::sanitizeProposedName(theme.rawName, record.categories, declinedNames,
                                                             theme.snippets);
        if (!name) return false;
        record.categories.push_back(*name);
        return true;
    });
    // Both are tested: a refused name leaves `name` empty, and a name can be accepted while the
    // store still refuses the write.
    if (!written || !name) {
        logger_.info("Discovery: no category created (name refused, cap reached, or store unavailable)");
        return;
    }
    for (const std::string& id : theme.itemIds) {
        if (!CategoryNames::trimmed(*name).empty()) writeCategory(*name, id, false, false);
        if (const std::optional<VelmoraItem> item = owner->loadedItem(id)) owner->recordHistoryStoreUpsert(*item);
    }
    owner->saveClipboardHistoryAsync();
    postChange();
    logger_.info("Discovery: created a category ({} items)", {pub(theme.itemIds.size())});
}

} // namespace velmora
