/*
 * Answers what the list area shows: its counts, the note about clips out of reach, what replaces
 * an empty list, and whether the category picker or window dragging is available. Values are read
 * afresh from the panes on each call, and the wording is left to `PopupHeaderValues` and
 * `PopupEmptyState`. `emptyState` makes the choice that `emptyStateContent` turns into content,
 * with the pasteboard's part coming from the notices. The only state kept here is the last
 * unloaded row count, which decides when the store must refresh its loadable clips.
 */
#include "app/popup/root/PopupRootListZone.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "app/popup/root/PopupRootNotices.hpp"

namespace velmora {

PopupRootListZone::PopupRootListZone(PopupRootContext& context, PopupRootNotices& notices)
    : context_(context), notices_(notices) {}

std::string PopupRootListZone::headerCountText() const {
    return PopupHeaderValues::countText(context_.panes().list.displayList().matchCount.get(),
                                        context_.panes().list.displayList().matchCountIsExact.get());
}

std::string PopupRootListZone::headerCountLabel() const {
    return PopupHeaderValues::countLabel(context_.panes().list.displayList().matchCount.get(),
                                         context_.panes().list.displayList().matchCountIsExact.get());
}

std::int64_t PopupRootListZone::unreachableOlderClips() const {
    PopupHistory& manager = context_.panes().list.history();
    // The count combines what the store has not indexed with the history rows not yet loaded, and
    // depends on whether the store has cut over. The note and the older-clips control both use
    // this result, so they agree.
    return PopupHeaderValues::unreachableOlderClips(
        manager.store().isHistoryStoreCutOver(), manager.store().unindexedOlderClipCount(),
        static_cast<std::int64_t>(manager.clips().unloadedHistoryRows().size()));
}

std::optional<std::string> PopupRootListZone::reachabilityNote() const {
    // Collapsed pinned rows count as rendered although they are not in the display items: 40 items
    // and 3 collapsed rows give 43.
    const auto rendered = static_cast<std::int64_t>(context_.panes().list.displayList().displayItems().size()) +
                          context_.panes().list.displayList().collapsedPinnedCount.get();
    return PopupHeaderValues::reachabilityNote(
        rendered, context_.panes().list.displayList().matchCount.get(), context_.panes().list.displayList().matchCountIsExact.get(),
        unreachableOlderClips(), context_.panes().list.history().store().olderClipsRemaining().get());
}

PopupOlderClipsControl PopupRootListZone::olderClipsControl() const {
    PopupHistory& manager = context_.panes().list.history();
    return PopupHeaderValues::olderClipsControl(manager.store().olderClipsRemaining().get(),
                                                manager.store().olderClipsLoadable().get(), unreachableOlderClips());
}

std::string PopupRootListZone::emptyFilterTitle() const {
    return PopupHeaderValues::emptyFilterTitle(context_.panes().list.filters().categoryFilter.get(),
                                               context_.panes().list.filters().aiCategoryFilter.get());
}

std::string PopupRootListZone::emptyFilterMessage() const {
    const auto category = context_.panes().list.filters().aiCategoryFilter.get();
    bool hasSmartRule = false;
    if (category && context_.environment().categoryRules) {
        // The rules are kept in a local so that the pointer from `queriesFor` is used while its
        // source is still alive. A null pointer and an empty list both mean there is no smart
        // rule, as does an environment without rules.
        const PopupCategoryRules rules = context_.environment().categoryRules();
        const auto* queries = rules.queriesFor(*category);
        hasSmartRule = queries && !queries->empty();
    }
    return PopupHeaderValues::emptyFilterMessage(category, hasSmartRule);
}

std::optional<PopupRootListZone::EmptyState> PopupRootListZone::emptyState() const {
    // Collapsed pinned rows count as content: with no display items but 2 collapsed rows, there is
    // no empty state.
    if (!context_.panes().list.displayList().displayItems().empty() || context_.panes().list.displayList().collapsedPinnedCount.get() > 0)
        return std::nullopt;
    // The order sets the priority. With search text and a category filter both active, the result
    // is `noSearchResults`; the pasteboard is considered only when neither narrows the list.
    if (!context_.panes().list.search().searchText.get().empty()) return EmptyState::noSearchResults;
    if (context_.panes().list.filters().categoryFilter.get() != PopupFilterCategory::all ||
        context_.panes().list.filters().aiCategoryFilter.get()) {
        return EmptyState::noFilterResults;
    }
    if (notices_.pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState) return EmptyState::noClipboardItems;
    return EmptyState::pasteboardDenied;
}

double PopupRootListZone::listOpacity() const {
    if (!context_.panes().list.displayList().displayItems().empty() || context_.panes().list.displayList().collapsedPinnedCount.get() > 0)
        return 1;
    // An empty list is normally transparent. It becomes visible for a confirmation banner, unless
    // the denied notice takes the list's place: a banner with that placement gives 0, and with any
    // other placement gives 1.
    const bool confirmationShows = context_.panes().itemActions.actionConfirmationBanner.get().has_value();
    return confirmationShows && notices_.pasteboardDeniedPlacement() != PasteboardDeniedPlacement::emptyState ? 1 : 0;
}

bool PopupRootListZone::isCustomCategoryPickerShown() const {
    // While the screen is observed the picker counts as not shown, though its value stays set, so
    // it can appear again afterwards.
    return context_.panes().actions.customCategoryPicker().get().has_value() && !context_.panes().list.isBeingObserved().get();
}

bool PopupRootListZone::isWindowDragEnabled() const {
    // Uses whether the picker is shown rather than whether it is set, so a picker held back by
    // observation does not block dragging.
    return !context_.panes().actions.isActionPanelPresented() && !isCustomCategoryPickerShown();
}

void PopupRootListZone::closeCustomCategoryPicker() {
    context_.panes().actions.closeCustomCategoryPicker();
}

void PopupRootListZone::chooseItem(const VelmoraItem& item) {
    // With an edit open the choice is dropped whole: nothing is pasted and the popup stays, so the
    // edit is not lost. Otherwise the paste is requested before the popup closes.
    if (context_.panes().edits.isEditingInline()) return;
    context_.panes().itemActions.pasteItem(item);
    context_.closePopup();
}

void PopupRootListZone::toggleOlderClipsLoad() {
    PopupHistory& manager = context_.panes().list.history();
    // One control does both jobs: a set remaining value means a load is under way and is stopped,
    // otherwise a load starts.
    if (manager.store().olderClipsRemaining().get()) {
        manager.store().stopLoadingOlderClips();
    } else {
        manager.store().loadOlderClips(std::nullopt);
    }
}

std::optional<PopupEmptyStateContent> PopupRootListZone::emptyStateContent() {
    if (!emptyState()) return std::nullopt;
    // The values are positional and must follow the field order of `PopupEmptyStateInputs`.
    PopupEmptyStateInputs inputs{context_.panes().list.search().searchText.get(),
                                 context_.panes().list.filters().categoryFilter.get(),
                                 context_.panes().list.filters().aiCategoryFilter.get(),
                                 emptyFilterTitle(),
                                 emptyFilterMessage(),
                                 notices_.pasteboardDeniedPlacement(),
                                 notices_.pasteboardDeniedEmptyState(),
                                 context_.panes().list.history().notices().historyStoreAttention().get()};
    // The action captures `this`, so the returned content must not be used after this zone is
    // destroyed.
    return PopupEmptyState::choose(inputs, [this] { notices_.openPasteboardSettings(); });
}

// The number of older clips that can be loaded follows the rows left unloaded.
void PopupRootListZone::reconcileUnloadedRows() {
    PopupHistory& manager = context_.panes().list.history();
    const std::size_t count = manager.clips().unloadedHistoryRows().size();
    // The stored count starts empty, so the first call refreshes even when there are 0 unloaded
    // rows. Later only a changed number refreshes; different rows with the same count do not.
    if (lastUnloadedRowCount_ == count) return;
    lastUnloadedRowCount_ = count;
    manager.store().refreshOlderClipsLoadable();
}

} // namespace velmora
