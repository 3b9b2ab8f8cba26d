#pragma once

#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupSortOrder.hpp"
#include "app/search/FacetedQuery.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipboardHistoryPolicy;
struct SearchResult;
struct VelmoraItem;

// Works out the popup's list from the loaded clips or the search results:
// the type and label filters, the search, the sort order, pinned clips first
// and the render window, with the match count and whether it is exact. Pure:
// the view model hands in everything it reads and applies the result
// (the folded pinned section, the selection) itself.
class PopupDisplayListBuilder {
public:
    PopupDisplayListBuilder() = delete;

    using Predicate = std::function<bool(const VelmoraItem&)>;
    static constexpr std::size_t scannableContentLimit = 5000;

    // Everything one pass reads.
    struct Input {
        const std::vector<VelmoraItem>* clips = nullptr;
        // The revision of `clips` (a new one with every change of the list).
        std::uint64_t clipsRevision = 0;
        const ClipboardHistoryPolicy* policy = nullptr;
        PopupSortOrder sortOrder = PopupSortOrder::dateDescending;
        PopupFilterCategory categoryFilter = PopupFilterCategory::all;
        std::optional<std::string> aiCategoryFilter;
        std::string searchText;
        const std::vector<SearchResult>* searchResults = nullptr;
        int renderWindowSize = 0;
        // The idle list's capacity (the window widened by folded pins).
        int idleCapacity = 0;
        bool isPinnedSectionCollapsed = false;
        // The size of the whole history: loaded clips or header rows, the larger.
        std::int64_t historySize = 0;
        // Whether the history knows a clip of this id, loaded or stored; asked only of the search
        // results shown (none is known without it).
        std::function<bool(const std::string& id)> isKnownHistoryID;
        // A clip's primary category (the view model caches it).
        std::function<PopupFilterCategory(const VelmoraItem&)> primaryCategory;
        const PopupCategoryRules* rules = nullptr;
        // The secret verdict that keeps a clip out of rule queries.
        std::function<bool(const VelmoraItem&)> isSecret;
        FacetedQuery::MatchContext matchContext;
    };

    struct Output {
        // The ids of the clips that pass the search and the filters, in order
        // (the list below is narrowed further by the category filters of a search's answers).
        std::vector<std::string> filteredIDs;
        // The list handed on to the pinned section.
        std::vector<VelmoraItem> list;
        std::int64_t count = 0;
        bool exact = true;
    };

    static Output build(const Input& input);

    // The filter predicate; none when neither filter is set.
    static Predicate filterPredicate(const Input& input);
    // Whether a clip belongs under the category label: by its own label, or
    // by the label's rule queries for a clip that holds no secret.
    static bool passesLabel(const VelmoraItem& item, const std::string& label, const PopupCategoryRules* rules,
                            const std::function<bool(const VelmoraItem&)>& isSecret,
                            const FacetedQuery::MatchContext& context);

    // Pinned clips as given, then unpinned ones sorted by the order (unchanged for dateDescending).
    static std::vector<VelmoraItem> applyingSortOrder(std::vector<VelmoraItem> items, PopupSortOrder order);
    // Unchanged when nothing is pinned; otherwise the pinned clips stably in
    // the policy's pin order, then the unpinned ones in their given order.
    static std::vector<VelmoraItem> stablyPartitionedPinnedFirst(std::vector<VelmoraItem> items,
                                                                 const ClipboardHistoryPolicy& policy);
    // The clip's category label: its rule category, else its metadata's,
    // trimmed; none when blank or the catch-all "Other" in any case.
    static std::optional<std::string> aiLabel(const VelmoraItem& item);
    static bool rowIdentitiesDiffer(const std::vector<VelmoraItem>& old, const std::vector<VelmoraItem>& next);
    // The digit of a Ctrl+digit press: Ctrl without Alt, Super or Shift, one
    // character that reads as 1 to 9.
    static std::optional<int> quickPastePosition(const std::optional<std::string>& characters,
                                                 const PopupKeyModifiers& modifiers);
    // searchText, U+001F, the type filter's name, U+001F, the label or "".
    static std::string renderWindowQueryKey(const std::string& searchText, PopupFilterCategory categoryFilter,
                                            const std::optional<std::string>& aiCategoryFilter);
};

} // namespace velmora
