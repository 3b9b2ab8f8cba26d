#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/history/SlotPasteOutcome.hpp"
#include "app/onboarding/FirstHistoryClip.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

class ClipboardOfferSettling;
class CopyOutcomeRoad;
class NotificationCenter;
class PasteRoad;
class PasteStackControl;

// What the application delegate asks of the history while the application starts, runs and quits:
// the launch's clean-up of a history keys in memory cannot open, the quit's wait for queued writes,
// clearing the history, what the tray icon and the menu show of the last copy and of the history
// database, pasting without the popup, and the clip copied last. The real implementation is the
// container's HistoryParts.
class ShellHistoryServices {
public:
    virtual ~ShellHistoryServices() = default;

    // Keys in memory only: a history read from disk can never be opened. Empties
    // the loaded list; true when something was removed.
    virtual bool clearStaleHistoryForInMemoryKeys() = 0;
    // Holds a quit until queued history writes have landed, or until none has ended for
    // `timeout`; false when there is nothing to wait for (reply then never runs). `progressed`
    // runs at each `timeout` in which writes still ended and the quit waits on.
    virtual bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply,
                                                std::function<void()> progressed) = 0;
    // Runs `run` on the main thread once the launch has shown the history's first page or found
    // none to show, at once when that is past or no launch load runs.
    virtual void afterLaunchFirstPage(std::function<void()> run) = 0;
    virtual void clearHistory() = 0;
    // Whether cleared clips go to Recently Deleted.
    virtual bool keepsRemovalsInRecentlyDeleted() = 0;
    // How many of the stored clips the launch could not open (another key, damage): a clear
    // that keeps pinned clips keeps them too, since whether they are pinned cannot be known.
    virtual std::int64_t clipsThatDoNotOpen() = 0;
    virtual std::optional<CopyOutcomeRecord> lastCopyOutcome() = 0;
    virtual std::optional<CopyFailure> unseenCopyFailure() = 0;
    // The user has seen the last copy failure (the menu opened).
    virtual void acknowledgeCopyFailure() = 0;
    // What becomes of the copies, told as the history records it.
    virtual CopyOutcomeRoad& copyOutcomeRoad() = 0;
    // Where the history manager posts its own notifications (the database's notices).
    virtual NotificationCenter& historyNotificationCenter() = 0;
    // What the history database needs the user to know (a damaged file set
    // aside, a history the disk refuses), as the notice and the icon's tooltip.
    struct HistoryStoreNotice {
        std::string title;
        std::string message;
        std::string toolTip;
    };
    virtual std::optional<HistoryStoreNotice> historyStoreNotice() = 0;
    // The user has seen it (the menu opened): a notice that is shown until seen goes.
    virtual void acknowledgeHistoryStoreNotice() = 0;

    // --- pasting without the popup ---------------------------------------------------
    virtual SlotPasteOutcome pasteClipboardItemInSlot(int slot) = 0;
    virtual void pasteNextFromStack() = 0;
    virtual PasteStackControl& pasteStack() = 0;
    // The road every paste travels: the history's and the popup's requests and each paste's outcome.
    virtual PasteRoad& pasteRoad() = 0;
    // When what the history put on the clipboard can be given (a picture offered before its payload
    // was read): a clip only copied is told as copied once it can be.
    virtual ClipboardOfferSettling& clipboardOffer() = 0;
    // The clip copied last among those the history holds; none while it is empty.
    virtual std::optional<FirstHistoryClip> newestHistoryClip() = 0;
};

} // namespace velmora
