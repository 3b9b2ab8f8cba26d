#include "app/popup/PopupDisplayList.hpp"

#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupStoreWindow.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

void PopupDisplayList::scheduleStoreBackedRefreshIfNeeded() {
    if (!history_.store().hasStoreEntriesOutsideLoadedItems()) {
        storeWindow_.cancelStoreRefresh();
        // What waited on a store search (given up now, or ended and asked again) is not left
        // waiting: once the rows built now are shown, it goes on with them.
        search_.postSearchMayHaveSettled();
        return;
    }
    PopupStoreAsk ask;
    ask.text = search_.searchText.get();
    ask.isSearch = !ask.text.empty();
    ask.windowSize = renderWindow.get().size;
    ask.category = filters_.categoryFilter.get();
    ask.label = filters_.aiCategoryFilter.get();
    ask.order = filters_.sortOrder.get();
    if (!ask.isSearch) {
        ask.collapsed = isPinnedSectionCollapsed.get();
        ask.capacity = idleWindowCapacity();
        // The loaded clips are the newest and fill the window, unless a clip newer than they are
        // lost its content: its row, never loaded, has its place among them.
        if (ask.order == SortOrder::dateDescending && ask.category == PopupFilterCategory::all && !ask.label &&
            static_cast<std::int64_t>(history_.clips().clipboardItems().size()) >= ask.capacity &&
            !history_.clips().holdsClipsWithoutContent()) {
            storeWindow_.cancelStoreRefresh();
            return;
        }
    }
    storeWindow_.refresh(std::move(ask));
}

// The answer is for the list as it was when asked: it is not shown, and the list as it is now is
// asked for.
void PopupDisplayList::storeAskedAgain() { scheduleStoreBackedRefreshIfNeeded(); }

void PopupDisplayList::storeSearchAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) {
    applyStoreSearchAnswer(std::move(answer), ask);
    // Keys pressed before the store's rows came go on with them.
    search_.searchMayHaveSettled();
}

// Shows the store's answer to a search, unless the list was asked for something else meanwhile.
void PopupDisplayList::applyStoreSearchAnswer(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) {
    if (search_.searchText.get() != ask.text || renderWindow.get().size != ask.windowSize ||
        filters_.categoryFilter.get() != ask.category || filters_.aiCategoryFilter.get() != ask.label ||
        filters_.sortOrder.get() != ask.order) {
        return;
    }
    if (!search_.searchResults().empty()) {
        // Nothing in the store holds the words: the semantic matches stand.
        if (answer.empty()) return;
        // The clips of the whole history that hold the words take the place of the semantic matches
        // (those read only the loaded clips, and loosely), as when the loaded clips hold them; the
        // first is the one chosen.
        applyStoreSearchPage(std::move(answer), false);
        search_.highlightBestMatch(true);
        return;
    }
    // Asked before the rows change, as they carry the highlight along with them.
    const bool followsBestMatch = search_.highlightIsLeftOnBestMatch();
    applyStoreSearchPage(std::move(answer), false);
    if (followsBestMatch) search_.highlightBestMatch(false);
}

void PopupDisplayList::storePageAnswered(std::vector<VelmoraItem> answer, const PopupStoreAsk& ask) {
    if (!search_.searchText.get().empty() || renderWindow.get().size != ask.windowSize ||
        isPinnedSectionCollapsed.get() != ask.collapsed || filters_.categoryFilter.get() != ask.category ||
        filters_.aiCategoryFilter.get() != ask.label || filters_.sortOrder.get() != ask.order) {
        return;
    }
    applyStoreSearchPage(std::move(answer), ask.category == PopupFilterCategory::all && !ask.label);
}

void PopupDisplayList::applyStoreSearchPage(std::vector<VelmoraItem> items, bool isIdleUnfiltered) {
    const int capacity = idleWindowCapacity();
    const auto n = static_cast<std::int64_t>(items.size());
    applyPinnedCollapse(std::move(items));
    const std::int64_t w = renderWindow.get().size + collapsedPinnedCount.get();
    if (n < capacity) {
        setMatchCount(n, true);
    } else if (isIdleUnfiltered) {
        setMatchCount(reachableHistoryCount(), true);
    } else {
        const std::int64_t shown = std::min(w, n);
        setMatchCount(shown, shown == 0);
    }
    host_.followRows();
}

} // namespace velmora
