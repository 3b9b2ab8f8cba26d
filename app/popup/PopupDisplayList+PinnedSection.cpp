/*
 * Folds pinned clips out of the shown rows and keeps two counts: pinnedItemCount covers the pinned
 * clips of the built list, folded or not, and collapsedPinnedCount only those hidden. Setting the
 * fold takes effect through a rebuild, which passes its list to applyPinnedCollapse.
 */
#include "app/popup/PopupDisplayList.hpp"

#include "app/popup/PopupListSearch.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <unordered_set>

namespace velmora {

bool PopupDisplayList::canTogglePinnedSection() const {
    // A search shows pinned rows whatever the fold, so toggling then would change nothing on
    // screen.
    if (host_.isEditingRow() || !search_.searchText.get().empty()) return false;
    return pinnedItemCount.get() > 0 || collapsedPinnedCount.get() > 0;
}

void PopupDisplayList::setPinnedSectionCollapsed(bool collapsed) {
    if (collapsed == isPinnedSectionCollapsed.get()) return;
    isPinnedSectionCollapsed.set(collapsed);
    if (defaults_ != nullptr) defaults_->set(pinnedSectionCollapsedKey, DefaultsValue(collapsed));
    // Told before the rebuild, while the pinned rows are still in the list.
    if (collapsed) host_.pinnedSectionWillFold();
    updateFilteredItems();
    // The rebuild sets this count from the new list, so it is read afterwards.
    const std::int64_t count = pinnedItemCount.get();
    if (count > 0) {
        host_.announce(std::string("Pinned ") + (collapsed ? "collapsed" : "expanded") + ", " + std::to_string(count) +
                       (count == 1 ? " item" : " items"));
    }
}

void PopupDisplayList::applyPinnedCollapse(std::vector<VelmoraItem> items) {
    const auto pinned =
        std::count_if(items.begin(), items.end(), [](const VelmoraItem& item) { return item.isPinned; });
    pinnedItemCount.set(pinned);
    const bool folds = isPinnedSectionCollapsed.get() && search_.searchText.get().empty();
    collapsedPinnedCount.set(folds ? pinned : 0);
    if (!folds) {
        assignDisplayItems(std::move(items));
        return;
    }
    std::vector<VelmoraItem> unpinned;
    // A negative size is raised to 0, as the cast would turn it into a huge limit. With a window
    // of 50 and 53 clips, 3 of them pinned, all 50 unpinned rows are kept.
    const auto limit = static_cast<std::size_t>(std::max(renderWindow.get().size, 0));
    for (VelmoraItem& item : items) {
        if (item.isPinned) continue;
        if (unpinned.size() >= limit) break;
        unpinned.push_back(std::move(item));
    }
    assignDisplayItems(std::move(unpinned));
    // Collected from displayItems_, since unpinned has been moved away.
    std::unordered_set<std::string> shown;
    for (const VelmoraItem& item : displayItems_) shown.insert(item.id);
    host_.keepOnlyShown(shown);
}

} // namespace velmora
