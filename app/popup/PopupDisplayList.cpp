/*
 * Turns the loaded clips, filters, search and render window into the rows the popup shows.
 * updateFilteredItems gathers them into one builder input, sends the result through the pinned
 * fold to assignDisplayItems, and then has the store asked for what lies beyond the loaded clips.
 * The inputs behind the shown rows are remembered in shownBuild_, so an opening popup can skip a
 * build that would give the same list. The window grows through showMore and returns to its base
 * size when the query changes or the popup hides or opens.
 */
#include "app/popup/PopupDisplayList.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupStoreWindow.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace velmora {

PopupDisplayList::PopupDisplayList(Dependencies d, Host host)
    : main_(d.main), clock_(d.clock), history_(d.history), rowCaches_(d.rowCaches), search_(d.search),
      filters_(d.filters), storeWindow_(d.storeWindow), slots_(d.rowSlots), defaults_(d.userDefaults),
      background_(d.background), categoryRules_(std::move(d.categoryRules)), host_(std::move(host)) {
    // Without defaults the fold keeps its initial value, and later changes to it are not saved.
    if (defaults_ != nullptr) isPinnedSectionCollapsed.set(defaults_->boolForKey(pinnedSectionCollapsedKey));
    renderWindow.set(PopupRenderWindow{d.maxVisibleItems, d.maxVisibleItems, ""});
}

PopupDisplayList::~PopupDisplayList() = default;

std::shared_ptr<const std::vector<VelmoraItem>> PopupDisplayList::loadedClipsSnapshot() {
    const PopupClipList& clips = history_.clips();
    const std::uint64_t revision = clips.clipListRevision();
    // The flag is needed beside the revision: before the first snapshot, the list's revision could
    // happen to equal the stored one.
    if (!hasLoadedClips_ || revision != loadedClipsRevision_) {
        // The list as it was is let go first: held by no reader, it is brought up to date in place.
        loadedClips_.reset();
        loadedClips_ = clips.sharedClipboardItems();
        loadedClipsRevision_ = revision;
        hasLoadedClips_ = true;
    }
    return loadedClips_;
}

PopupCategoryRules PopupDisplayList::currentCategoryRules() const {
    // With no rules source set, default rules apply.
    return categoryRules_ ? categoryRules_() : PopupCategoryRules{};
}

// Takes the larger count, as the loaded clips may be only part of the history: 200 loaded clips
// and 5000 header rows give 5000.
std::int64_t PopupDisplayList::reachableHistoryCount() const {
    const auto loaded = static_cast<std::int64_t>(history_.clips().clipboardItems().size());
    const auto rows = static_cast<std::int64_t>(history_.clips().historyHeaderTable().count());
    return std::max<std::int64_t>(std::max(loaded, rows), 0);
}

void PopupDisplayList::prewarmLoadedKeywordIndex() {
    if (background_ == nullptr) return;
    auto snapshot = loadedClipsSnapshot();
    // Read after the snapshot is taken, because loadedClipsSnapshot() brings this number up to
    // date. The task captures both by value and not this object, so it can run after the list has
    // moved on.
    const std::uint64_t revision = loadedClipsRevision_;
    background_->post([snapshot, revision] { ScaleEnvelopeProbe::prewarmKeywordIndex(*snapshot, revision); });
}

void PopupDisplayList::forceRefresh() {
    prewarmLoadedKeywordIndex();
    updateFilteredItems();
}

// The list is rebuilt once, after every facet is back at its default, unless the rows shown
// are already what that build would give: a showing with nothing changed since the last one
// keeps its list (a hundred thousand clips are not walked again for the same rows).
void PopupDisplayList::resetSessionFacetsForPopupOpen() {
    PopupRenderWindow window = renderWindow.get();
    window.size = window.base;
    // The window gets the key of the resting list here, so it is already right when no build
    // follows.
    window.query = PopupDisplayListBuilder::renderWindowQueryKey(std::string(), PopupFilterCategory::all, std::nullopt);
    renderWindow.set(window);
    // While this is above zero, updateFilteredItems only notes that it was asked, so the setters
    // below cannot each build a list from half-reset facets.
    ++rebuildDeferrals_;
    search_.setSearchText(std::string());
    filters_.setCategoryFilter(PopupFilterCategory::all);
    filters_.setAICategoryFilter(std::nullopt);
    filters_.setSortOrder(SortOrder::dateDescending);
    --rebuildDeferrals_;
    // The note can be dropped: either the shown rows prove current, or the single build at the end
    // covers every change.
    rebuildDeferred_ = false;
    if (showsRestingListOfNow()) {
        // What the build would ask of the store is asked all the same.
        scheduleStoreBackedRefreshIfNeeded();
        return;
    }
    updateFilteredItems();
}

// Records what a build depends on, with revisions standing in for the clips and the search
// results, so two builds are compared without walking either. A new input that affects the resting
// list must be added here, or showsRestingListOfNow would keep outdated rows.
PopupDisplayList::BuildInputs PopupDisplayList::buildInputs(int windowSize) const {
    BuildInputs inputs;
    inputs.clipsRevision = history_.clips().clipListRevision();
    // The one setting of the history's policy that orders the list.
    inputs.promotesRestoredItems = history_.clips().promoteRestoredItemsSetting();
    inputs.order = filters_.sortOrder.get();
    inputs.category = filters_.categoryFilter.get();
    inputs.label = filters_.aiCategoryFilter.get();
    inputs.searchText = search_.searchText.get();
    inputs.searchResultsRevision = search_.searchResultsRevision.get();
    inputs.windowSize = windowSize;
    inputs.idleCapacity = idleWindowCapacity();
    inputs.collapsed = isPinnedSectionCollapsed.get();
    inputs.historySize = reachableHistoryCount();
    return inputs;
}

bool PopupDisplayList::showsRestingListOfNow() const {
    // Searched or filtered lists are ruled out because they also depend on things BuildInputs does
    // not hold, such as the category rules and the current time. An empty shownBuild_ means the
    // rows did not come straight from a local build.
    if (!shownBuild_ || !search_.searchText.get().empty() ||
        filters_.categoryFilter.get() != PopupFilterCategory::all || filters_.aiCategoryFilter.get()) {
        return false;
    }
    return buildInputs(renderWindow.get().size) == *shownBuild_;
}

void PopupDisplayList::popupWillHide() {
    // The next showing starts from an empty search: a store search still running
    // would read on for a list no one sees.
    if (!search_.searchText.get().empty()) storeWindow_.cancelStoreRefresh();
    PopupRenderWindow window = renderWindow.get();
    // With the size unchanged and the default order in place, the rows still fit the next showing
    // and are not rebuilt.
    const bool shrank = window.size != window.base;
    window.size = window.base;
    window.query.clear();
    renderWindow.set(window);
    if (filters_.sortOrder.get() != SortOrder::dateDescending) {
        filters_.setSortOrder(SortOrder::dateDescending);
    } else if (shrank) {
        updateFilteredItems();
    }
}

std::string PopupDisplayList::renderWindowQueryKey() const {
    return PopupDisplayListBuilder::renderWindowQueryKey(search_.searchText.get(), filters_.categoryFilter.get(),
                                                         filters_.aiCategoryFilter.get());
}

// Gives how many clips are needed to fill the window when folded pinned clips take up no rows.
// With a window of 50, 3 pinned clips loaded and 8 in the header table, the answer is 58. During a
// search nothing is folded, so the plain size is enough.
int PopupDisplayList::idleWindowCapacity() const {
    const int size = renderWindow.get().size;
    if (!isPinnedSectionCollapsed.get() || !search_.searchText.get().empty()) return size;
    std::int64_t loadedPinned = 0;
    for (const VelmoraItem& item : history_.clips().clipboardItems()) {
        // The history keeps pinned clips first.
        if (!item.isPinned) break;
        ++loadedPinned;
    }
    const auto storedPinned = static_cast<std::int64_t>(history_.clips().historyHeaderTable().pinnedCount());
    return static_cast<int>(std::max(loadedPinned, storedPinned)) + size;
}

void PopupDisplayList::updateFilteredItems() {
    if (rebuildDeferrals_ > 0) {
        rebuildDeferred_ = true;
        return;
    }
    PopupRenderWindow window = renderWindow.get();
    const std::string key = renderWindowQueryKey();
    // Growth from showMore belongs to the query it was asked for, so another query starts at the
    // base size. The window is stored at once because idleWindowCapacity() below reads its size
    // from renderWindow.
    if (key != window.query) {
        window.query = key;
        window.size = window.base;
        renderWindow.set(window);
    }

    // The policy, rules and clips are held in locals because the input only points at them; they
    // must outlive the build call.
    const ClipboardHistoryPolicy policy = history_.clips().historyPolicy();
    const PopupCategoryRules rules = currentCategoryRules();
    const auto clips = loadedClipsSnapshot();

    PopupDisplayListBuilder::Input input;
    input.clips = clips.get();
    // Matches the snapshot only because loadedClipsSnapshot() ran just before.
    input.clipsRevision = loadedClipsRevision_;
    input.policy = &policy;
    input.sortOrder = filters_.sortOrder.get();
    input.categoryFilter = filters_.categoryFilter.get();
    input.aiCategoryFilter = filters_.aiCategoryFilter.get();
    input.searchText = search_.searchText.get();
    input.searchResults = &search_.searchResults();
    input.renderWindowSize = window.size;
    input.idleCapacity = idleWindowCapacity();
    input.isPinnedSectionCollapsed = isPinnedSectionCollapsed.get();
    input.historySize = reachableHistoryCount();
    input.isKnownHistoryID = [this](const std::string& id) { return history_.clips().knowsHistoryID(id); };
    input.primaryCategory = [this](const VelmoraItem& item) { return rowCaches_.cachedPrimaryCategory(item); };
    input.rules = &rules;
    input.isSecret = [this](const VelmoraItem& item) { return rowCaches_.isSecret(item); };
    // The calendar (the host's time zone read again) is made only for what reads it: the date
    // facets of a search and the label queries of an AI category. The list of a popup opening,
    // with neither, is built without it.
    const bool readsCalendar = !input.searchText.empty() || input.aiCategoryFilter.has_value();
    input.matchContext = FacetedQuery::MatchContext{Date::fromTimePoint(clock_.wallNow()),
                                                    readsCalendar ? Calendar::current() : nullptr};

    PopupDisplayListBuilder::Output built = Signposts::interval(Signposts::search(), "search.keyword",
                                                                [&input] { return PopupDisplayListBuilder::build(input); });
    assignFilteredIDs(std::move(built.filteredIDs));
    // Taken by the rows this build assigns, not by any assigned after them.
    nextShownBuild_ = buildInputs(window.size);
    applyPinnedCollapse(std::move(built.list));
    // A count of zero is marked exact whatever the builder reports.
    setMatchCount(built.count, built.count == 0 || built.exact);

    slots_.assignSlots(*clips, policy);
    host_.followRows();
    rowCaches_.pruneToLoadedClips();
    // Runs last, so the list is complete from the loaded clips before the store is asked.
    scheduleStoreBackedRefreshIfNeeded();
}

void PopupDisplayList::setMatchCount(std::int64_t count, bool exact) {
    matchCount.set(count);
    matchCountIsExact.set(exact);
}

void PopupDisplayList::assignFilteredIDs(std::vector<std::string> ids) {
    // Order counts as well: the same ids in another sequence raise the revision.
    const bool identitiesChanged = ids != filteredIDs_;
    filteredIDs_ = std::move(ids);
    if (identitiesChanged) filteredItemsRevision.set(filteredItemsRevision.get() + 1);
}

void PopupDisplayList::assignDisplayItems(std::vector<VelmoraItem> items) {
    // The exchange also empties the pending record. Rows from a store answer arrive with none,
    // which leaves shownBuild_ empty, so the next opening builds the list again.
    shownBuild_ = std::exchange(nextShownBuild_, std::nullopt);
    // Compared before the move, while displayItems_ still holds the old rows. The generation rises
    // with every assignment, but displayRevision only when the row identities differ.
    const bool identitiesChanged = PopupDisplayListBuilder::rowIdentitiesDiffer(displayItems_, items);
    displayItems_ = std::move(items);
    displayItemsGeneration.set(displayItemsGeneration.get() + 1);
    slots_.indexShownRows(displayItems_);
    if (identitiesChanged) displayRevision.set(displayRevision.get() + 1);
}

bool PopupDisplayList::canShowMore() const {
    // Folded pinned clips count as shown. With a window of 50, 47 rows and 3 folded clips fill it,
    // while 30 rows in all do not, and then there is nothing more to show.
    const auto shown = static_cast<std::int64_t>(displayItems_.size()) + collapsedPinnedCount.get();
    if (shown < 1 || shown < renderWindow.get().size) return false;
    // An inexact count cannot prove that the end is reached, so more is offered even when it
    // equals the rows shown.
    return shown < matchCount.get() || !matchCountIsExact.get();
}

void PopupDisplayList::showMore() {
    if (!canShowMore()) return;
    PopupRenderWindow window = renderWindow.get();
    // The key is stored with the larger size; if it were out of date, updateFilteredItems would
    // see a new query and set the size back to its base.
    window.query = renderWindowQueryKey();
    window.size += showMoreStep;
    renderWindow.set(window);
    // A list made from search results needs the search itself run again for the larger window;
    // otherwise a rebuild is enough.
    if (!search_.searchText.get().empty() && !search_.searchResults().empty()) {
        search_.performSearch(search_.searchText.get(), true);
    } else {
        updateFilteredItems();
    }
}

} // namespace velmora
