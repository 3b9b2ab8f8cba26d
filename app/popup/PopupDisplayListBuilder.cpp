/*
 * Picks the popup's rows in one of three ways: from search results handed in, from a keyword index
 * search over the loaded clips, or, with no search text, from an idle window over those clips. The
 * type and label filters become one predicate for the last two ways, while handed-in results are
 * filtered in a loop so that their ids can be recorded first. Each way then settles the match
 * count and whether it is exact, by its own rule. The sort order only rearranges unpinned clips,
 * and the history policy orders the pinned ones.
 */
#include "app/popup/PopupDisplayListBuilder.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/SearchResult.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace velmora {

namespace {

std::string_view displayListScannable(const VelmoraItem& item) {
    // The view is read while the item is alive; only this leading part of a long clip is tested
    // against rule queries and facets.
    return SearchText::prefix(item.content, PopupDisplayListBuilder::scannableContentLimit);
}

std::vector<std::string> idsOf(const std::vector<VelmoraItem>& items) {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const VelmoraItem& item : items) ids.push_back(item.id);
    return ids;
}

} // namespace

// The rule category wins as soon as it is set, even if it then yields no label: a rule category of
// " other " gives none, and the metadata's category is not tried.
std::optional<std::string> PopupDisplayListBuilder::aiLabel(const VelmoraItem& item) {
    const std::optional<std::string>* source = nullptr;
    if (item.contentRuleCategory) {
        source = &item.contentRuleCategory;
    } else if (item.metadata && item.metadata->category) {
        source = &item.metadata->category;
    }
    if (source == nullptr) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(**source);
    if (trimmed.empty() || Text::caseInsensitiveCompare(trimmed, "Other") == 0) return std::nullopt;
    return trimmed;
}

// The clip's own label is compared first and exactly, so a sensitive clip that carries the label
// is still listed. The sensitivity checks only stand before the rule queries, which would
// otherwise read its content. A missing rule set, or a label without queries, leaves the own label
// as the sole way in.
bool PopupDisplayListBuilder::passesLabel(const VelmoraItem& item, const std::string& label,
                                          const PopupCategoryRules* rules,
                                          const std::function<bool(const VelmoraItem&)>& isSecret,
                                          const FacetedQuery::MatchContext& context) {
    if (aiLabel(item) == label) return true;
    const auto* queries = rules != nullptr ? rules->queriesFor(label) : nullptr;
    if (queries == nullptr || queries->empty()) return false;
    // An unset flag does not count as sensitive; the clip then goes on to the isSecret check.
    if (item.metadata && item.metadata->hasSensitiveData == true) return false;
    if (isSecret && isSecret(item)) return false;
    const std::string_view scannable = displayListScannable(item);
    return std::any_of(queries->begin(), queries->end(),
                       [&](const FacetedQuery& query) { return query.matches(item, scannable, context); });
}

PopupDisplayListBuilder::Predicate PopupDisplayListBuilder::filterPredicate(const Input& input) {
    // An empty predicate means "no filter", which build() also reads as its hasFilters flag.
    if (input.categoryFilter == PopupFilterCategory::all && !input.aiCategoryFilter) return nullptr;
    // The input is captured by reference, so the predicate must not outlive it. primaryCategory
    // has to be set whenever a type filter is, since calling an empty std::function throws.
    return [&input](const VelmoraItem& item) {
        if (input.categoryFilter != PopupFilterCategory::all && input.primaryCategory(item) != input.categoryFilter) {
            return false;
        }
        return !input.aiCategoryFilter ||
               passesLabel(item, *input.aiCategoryFilter, input.rules, input.isSecret, input.matchContext);
    };
}

std::vector<VelmoraItem> PopupDisplayListBuilder::applyingSortOrder(std::vector<VelmoraItem> items,
                                                                    PopupSortOrder order) {
    const PopupItemOrdering precedes = unpinnedPrecedes(order);
    if (!precedes) return items;
    // Both steps are stable: pins keep their given order, and unpinned clips that tie under the
    // order stay as they came.
    auto firstUnpinned =
        std::stable_partition(items.begin(), items.end(), [](const VelmoraItem& item) { return item.isPinned; });
    std::stable_sort(firstUnpinned, items.end(), precedes);
    return items;
}

std::vector<VelmoraItem> PopupDisplayListBuilder::stablyPartitionedPinnedFirst(std::vector<VelmoraItem> items,
                                                                               const ClipboardHistoryPolicy& policy) {
    if (std::none_of(items.begin(), items.end(), [](const VelmoraItem& item) { return item.isPinned; })) {
        return items;
    }
    auto firstUnpinned =
        std::stable_partition(items.begin(), items.end(), [](const VelmoraItem& item) { return item.isPinned; });
    std::stable_sort(items.begin(), firstUnpinned,
                     [&policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); });
    return items;
}

// Compares ids by position: the same ids in another order differ, while a clip whose content
// changed under the same id does not.
bool PopupDisplayListBuilder::rowIdentitiesDiffer(const std::vector<VelmoraItem>& old,
                                                  const std::vector<VelmoraItem>& next) {
    if (old.size() != next.size()) return true;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i].id != next[i].id) return true;
    }
    return false;
}

std::optional<int> PopupDisplayListBuilder::quickPastePosition(const std::optional<std::string>& characters,
                                                               const PopupKeyModifiers& modifiers) {
    if (!modifiers.ctrl || modifiers.alt || modifiers.super || modifiers.shift) return std::nullopt;
    // The size is in bytes, so a multi-byte character is turned away here. "0" fails the range
    // check below, and "3" gives 3.
    if (!characters || characters->size() != 1) return std::nullopt;
    const char digit = (*characters)[0];
    if (digit < '1' || digit > '9') return std::nullopt;
    return digit - '0';
}

std::string PopupDisplayListBuilder::renderWindowQueryKey(const std::string& searchText,
                                                          PopupFilterCategory categoryFilter,
                                                          const std::optional<std::string>& aiCategoryFilter) {
    // The separators keep the fields apart, so text moving from one to the next changes the key.
    // An unset label and an empty one give the same key.
    std::string key = searchText;
    key += '\x1F';
    key += rawValue(categoryFilter);
    key += '\x1F';
    key += aiCategoryFilter.value_or("");
    return key;
}

// clips and policy are dereferenced at once and must be set, as must matchContext.calendar when
// the search text holds facets.
PopupDisplayListBuilder::Output PopupDisplayListBuilder::build(const Input& input) {
    const std::vector<VelmoraItem>& clips = *input.clips;
    const ClipboardHistoryPolicy& policy = *input.policy;
    const Predicate predicate = filterPredicate(input);
    const bool hasFilters = static_cast<bool>(predicate);
    const auto window = static_cast<std::size_t>(std::max(input.renderWindowSize, 0));
    const bool searching = !input.searchText.empty();
    // Search text with null or empty results does not mean an empty list: it falls through to the
    // keyword index below.
    const bool withResults = searching && input.searchResults != nullptr && !input.searchResults->empty();
    const PopupItemOrdering precedes = unpinnedPrecedes(input.sortOrder);

    Output out;
    if (withResults) {
        const FacetedQuery parsed = FacetedQuery::parse(input.searchText);
        const bool hasFacets = !parsed.kinds.empty() || !parsed.sizeFilters.empty() ||
                               !parsed.fromSubstrings.empty() || !parsed.dateFilters.empty();
        // A result holds the clip as it was when the search ran: one loaded clip changed since
        // (renamed, pinned, edited) is listed as it is now.
        std::unordered_map<std::string_view, const VelmoraItem*> current;
        // The keys view the ids inside searchResults. Entering the result ids first keeps the map
        // as small as the results, and makes the at() below certain to find its key.
        for (const SearchResult& result : *input.searchResults) current.emplace(result.item.id, nullptr);
        for (const VelmoraItem& clip : clips) {
            if (const auto found = current.find(clip.id); found != current.end()) found->second = &clip;
        }
        std::vector<VelmoraItem> found;
        for (const SearchResult& result : *input.searchResults) {
            const VelmoraItem* now = current.at(result.item.id);
            const VelmoraItem& item = now != nullptr ? *now : result.item;
            // Drops results whose clip the history no longer knows; without the hook every result
            // is dropped.
            if (!input.isKnownHistoryID || !input.isKnownHistoryID(item.id)) continue;
            if (hasFacets) {
                const std::optional<std::string> source =
                    item.metadata ? item.metadata->sourceApplication : std::nullopt;
                if (!parsed.facetsMatch(item.contentTypes, item.size, source, displayListScannable(item),
                                        item.timestamp, input.matchContext.now, *input.matchContext.calendar)) {
                    continue;
                }
            }
            found.push_back(item);
        }
        const std::vector<VelmoraItem> filtered = stablyPartitionedPinnedFirst(std::move(found), policy);
        // Taken before the type and label filters and before the window cut, so these ids can
        // outnumber the rows.
        out.filteredIDs = idsOf(filtered);

        std::vector<VelmoraItem> list;
        for (const VelmoraItem& item : filtered) {
            if (input.categoryFilter != PopupFilterCategory::all &&
                input.primaryCategory(item) != input.categoryFilter) {
                continue;
            }
            if (input.aiCategoryFilter &&
                !passesLabel(item, *input.aiCategoryFilter, input.rules, input.isSecret, input.matchContext)) {
                continue;
            }
            list.push_back(item);
        }
        // Counted before the cut: with a window of 200 and 300 clips passing, the count is 300 and
        // the list holds 200.
        out.count = static_cast<std::int64_t>(list.size());
        // Judged by the raw results, not by what passed: 200 results for a window of 200 may have
        // been cut short, so even 12 remaining rows are reported as inexact.
        out.exact = input.searchResults->size() < window;
        // Sorting comes before the cut so that the window keeps the first rows of the chosen
        // order, pins ahead.
        list = applyingSortOrder(std::move(list), input.sortOrder);
        if (list.size() > window) list.resize(window);
        out.list = std::move(list);
        return out;
    }

    if (searching) {
        const auto index = ScaleEnvelopeProbe::warmIndex(clips, input.clipsRevision);
        std::vector<VelmoraItem> result;
        if (!precedes) {
            result = index->search(clips, input.searchText, window, scannableContentLimit, predicate,
                                   input.matchContext);
        } else {
            // A custom order needs every match, because a match beyond the window may sort into
            // it; without one the search can stop at the window.
            result = index->search(clips, input.searchText, clips.size(), scannableContentLimit, predicate,
                                   input.matchContext);
            auto firstUnpinned = std::stable_partition(result.begin(), result.end(),
                                                       [](const VelmoraItem& item) { return item.isPinned; });
            std::stable_sort(firstUnpinned, result.end(), precedes);
            if (result.size() > window) result.resize(window);
        }
        out.list = stablyPartitionedPinnedFirst(std::move(result), policy);
        out.filteredIDs = idsOf(out.list);
        // Unlike the branch above, this counts after the cut, so the count never exceeds the
        // window and a full window is inexact.
        out.count = static_cast<std::int64_t>(out.list.size());
        out.exact = out.list.size() < window;
        return out;
    }

    const int capacity = input.idleCapacity;
    out.list = ScaleEnvelopeProbe::idleWindow(
        clips, [&policy](const VelmoraItem& a, const VelmoraItem& b) { return policy.precedes(a, b); }, capacity,
        predicate, ScaleEnvelopeProbe::WindowOrdering{precedes});
    out.filteredIDs = idsOf(out.list);
    const auto n = static_cast<std::int64_t>(out.list.size());
    // A list short of its capacity holds every match, so its size is the exact count.
    if (n < capacity) {
        out.count = n;
        out.exact = true;
    } else if (!hasFilters) {
        // A full, unfiltered window says nothing about the total, so the history's size stands in.
        out.count = input.historySize;
        out.exact = true;
    } else {
        const auto pinned = std::count_if(out.list.begin(), out.list.end(),
                                          [](const VelmoraItem& item) { return item.isPinned; });
        // With pins folded, the count is the pins plus one window of rows, capped at the list: 5
        // pins, a window of 200 and 230 rows give 205. Unfolded, it is 230.
        out.count = input.isPinnedSectionCollapsed ? std::min<std::int64_t>(pinned + input.renderWindowSize, n) : n;
        out.exact = false;
    }
    return out;
}

} // namespace velmora
