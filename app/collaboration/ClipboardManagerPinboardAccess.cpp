/*
 * Adapts the application's history, launch load and copy-back to the interface the pinboard
 * windows use. Reads and actions go straight to the referenced objects, and the two revision
 * streams are merged into a single change callback.
 */
#include "app/collaboration/ClipboardManagerPinboardAccess.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryLaunchLoad.hpp"

#include <memory>

namespace velmora {

ClipboardManagerPinboardAccess::ClipboardManagerPinboardAccess(const ClipHistory& clips, HistoryRevisions revisions,
                                                               HistoryLaunchLoad& launchLoad, ClipboardCopyBack& copyBack,
                                                               Executor& main)
    : clips_(clips), revisions_(revisions), launchLoad_(launchLoad), copyBack_(copyBack), main_(main) {}

const std::deque<VelmoraItem>& ClipboardManagerPinboardAccess::clipboardItems() const {
    return clips_.items();
}

const HistoryRowList& ClipboardManagerPinboardAccess::unloadedHistoryRows() const {
    return clips_.unloadedRows();
}

Task<void> ClipboardManagerPinboardAccess::loadClipboardHistory() { return launchLoad_.loadClipboardHistory(); }

Task<bool> ClipboardManagerPinboardAccess::copyToClipboard(VelmoraItem item) {
    return copyBack_.copyToClipboard(std::move(item));
}

ObservationToken ClipboardManagerPinboardAccess::observeHistory(std::function<void()> changed) {
    // Both subscriptions share one callback object, so state captured in `changed` is common to
    // them. It is told neither which stream fired nor the revision: a change to both clips and
    // unloaded rows can call it twice.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto items = std::make_shared<Subscription>(
        revisions_.clips.subscribe(main_, [shared](const std::uint64_t&) { (*shared)(); }));
    auto rows = std::make_shared<Subscription>(
        revisions_.unloadedRows.subscribe(main_, [shared](const std::uint64_t&) { (*shared)(); }));
    // The token's closure keeps both subscriptions alive and cancels them together, so neither
    // stream stays subscribed alone.
    return ObservationToken([items, rows] {
        items->cancel();
        rows->cancel();
    });
}

} // namespace velmora
