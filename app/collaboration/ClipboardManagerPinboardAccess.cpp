#include "app/collaboration/ClipboardManagerPinboardAccess.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/history/HistoryLaunchLoad.hpp"

#include <memory>

namespace velmora {

ClipboardManagerPinboardAccess::ClipboardManagerPinboardAccess(ClipboardManager& manager, HistoryLaunchLoad& launchLoad,
                                                               Executor& main)
    : manager_(manager), launchLoad_(launchLoad), main_(main) {}

const std::deque<VelmoraItem>& ClipboardManagerPinboardAccess::clipboardItems() const {
    return manager_.clipboardItems();
}

const HistoryRowList& ClipboardManagerPinboardAccess::unloadedHistoryRows() const {
    return manager_.unloadedHistoryRows();
}

Task<void> ClipboardManagerPinboardAccess::loadClipboardHistory() { return launchLoad_.loadClipboardHistory(); }

Task<bool> ClipboardManagerPinboardAccess::copyToClipboard(VelmoraItem item) {
    return manager_.copyBack().copyToClipboard(std::move(item));
}

ObservationToken ClipboardManagerPinboardAccess::observeHistory(std::function<void()> changed) {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto items = std::make_shared<Subscription>(
        manager_.clipboardItemsRevision.subscribe(main_, [shared](const std::uint64_t&) { (*shared)(); }));
    auto rows = std::make_shared<Subscription>(
        manager_.unloadedHistoryRowsRevision.subscribe(main_, [shared](const std::uint64_t&) { (*shared)(); }));
    return ObservationToken([items, rows] {
        items->cancel();
        rows->cancel();
    });
}

} // namespace velmora
