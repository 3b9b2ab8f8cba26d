#pragma once

#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/popup/PopupFocusOrder.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class NotificationCenter;
class PopupShellRequestListener;
struct PopupActionConfirmation;
enum class PopupFilterCategory;

// Where the notice that the system denies clipboard reads stands: in place of the empty list,
// or as the top banner.
enum class PasteboardDeniedPlacement { emptyState, banner };

// What one notice strip of the popup shows. The frame is shared (icon, text, flexible space,
// one button); the fields say what differs.
struct PopupBannerContent {
    enum class Background { neutral, attention, critical };
    enum class Tint { attention, glassSecondary, white, pinnedAccent };
    // `textColumn`: a title above a message. `singleText`: one line beside the icon.
    enum class Layout { textColumn, singleText };
    enum class TextWeight { semibold, medium };

    struct Button {
        std::string label;
        std::optional<PopupFocusOrder::Target> focusTarget;
        std::function<void()> action;
    };

    // The banner this is, when it stands in the top slot (the confirmation strip does not).
    std::optional<PopupFocusOrder::TopBanner> slot;
    std::string symbolName;
    Tint tint = Tint::attention;
    Background background = Background::neutral;
    Layout layout = Layout::textColumn;
    TextWeight singleTextWeight = TextWeight::semibold;
    // A single text cut at its end on one line instead of growing; otherwise it wraps.
    bool elidesSingleText = false;
    std::string title;
    std::optional<std::string> message;
    // Whether assistive technologies read the title (the update banner hides it).
    bool titleIsAccessible = true;
    // The text column's own label; none: its title and message are read as they stand.
    std::optional<std::string> textColumnLabel;
    // The label of the whole banner: a container of its parts, or with `combinesIntoOneElement`
    // one element read as a whole. None: no container (the update banner).
    std::optional<std::string> containerLabel;
    bool combinesIntoOneElement = false;
    std::optional<Button> button;
    // The accessibility id; on the button itself when `identifierOnButton`.
    std::string identifier;
    bool identifierOnButton = false;
};

// What the banner says when this desktop gives no way to watch the clipboard.
struct PopupClipboardUnwatchedNotice {
    std::string title;
    std::string message;
    bool operator==(const PopupClipboardUnwatchedNotice&) const = default;
};

// The states that decide the top banner, read by the popup's root view.
struct PopupBannerInputs {
    bool isBeingObserved = false;
    // The desktop gives no way to watch the clipboard (the notice's texts are DesktopSession's).
    std::optional<PopupClipboardUnwatchedNotice> clipboardUnwatched;
    bool isEncryptionKeyUnavailable = false;
    std::optional<Date> scheduledAccountDeletionDate;
    std::optional<PasteboardAccessPolicy::EmptyState> pasteboardDeniedEmptyState;
    std::optional<PasteboardDeniedPlacement> pasteboardDeniedPlacement;
    MonitoringPolicy::CaptureHealth captureHealth = MonitoringPolicy::CaptureHealth::healthy();
    bool isSavingOff = false;
    // The saving-off banner's title (`PopupBannerModel::pausedTitle`).
    std::string pausedTitle;
    std::optional<CopyFailure> copyFailureShown;
    // How many copies were not saved before the newest one, which was.
    std::optional<std::int64_t> earlierCopiesNotSaved;
    // The clips kept before a flood of copies that its copies pushed out of the history: the
    // flood's banners then say so instead of that the history is safe.
    std::optional<ClipsPushedOutByAFlood> clipsPushedOutByAFlood;
    bool isSyncUpgradeRequired = false;
    DistributionChannel distributionChannel = thisBuildDistributionChannel;
    bool hasAccessibility = true;
    bool autoPasteEnabled = true;
    // Whether Velmora holds its global shortcuts itself (not on Wayland, where the desktop binds them).
    bool globalShortcutsTaken = true;
    std::optional<ClipboardHistoryPolicy::HistoryLimitNotice> historyLimitNotice;
    std::optional<std::string> pendingUpdateVersion;
};

// What the banners' buttons do; the root view binds them to its operations. A button whose
// action was not given refuses and says so in the log.
struct PopupBannerActions {
    std::function<void()> retryEncryptionKey;
    std::function<void()> openAccountSettings;
    std::function<void()> openPasteboardSettings;
    std::function<void()> restartCapture;
    std::function<void()> turnSavingBackOn;
    std::function<void()> syncUpgrade;
    std::function<void()> openAccessibilitySettings;
    std::function<void()> openStorageSettings;
    std::function<void()> installPendingUpdate;
};

// Picks the one banner of the top slot and fills in its texts. Pure, except that the chosen
// banner's button runs the given action.
class PopupBannerModel {
public:
    PopupBannerModel() = delete;

    // The banner of the top slot, in the popup's order of precedence; none leaves the slot empty.
    // `formatDeletionDate` writes the scheduled deletion's date (long date, short time, the
    // user's locale and zone); absent, the process's locale and the system's zone are used.
    static std::optional<PopupBannerContent> choose(const PopupBannerInputs& inputs, const PopupBannerActions& actions,
                                                    const std::function<std::string(Date)>& formatDeletionDate = {});
    // The same precedence as a focus-order record (also the root's Tab order).
    static PopupFocusOrder::Presence presence(const PopupBannerInputs& inputs);
    // The content of one banner, whether or not it would win the slot.
    static PopupBannerContent content(PopupFocusOrder::TopBanner banner, const PopupBannerInputs& inputs,
                                      const PopupBannerActions& actions,
                                      const std::function<std::string(Date)>& formatDeletionDate = {});
    // The strip that follows an item action (shown by the list, not in the slot).
    static PopupBannerContent actionConfirmation(const PopupActionConfirmation& confirmation);

    // The opacity of a background's colour: the neutral one is the primary colour at 6 %
    // (16 % with increased contrast), the attention one its colour at 12 %, the critical 85 %.
    static double backgroundOpacity(PopupBannerContent::Background background, bool increasedContrast);

    // Saving counts as off when the saving switch is off or capture is paused.
    static bool isSavingOff(bool autoStartMonitoring, bool isPaused);
    // The saving-off title: a timed pause's resume time counts only while the switch is on.
    static std::string pausedTitle(bool autoStartMonitoring, std::optional<Date> timedPauseFireDate, Date referenceNow);
    // The sync banner's button label.
    static std::string syncActionTitle(DistributionChannel channel, const std::optional<std::string>& pendingVersion);
    // Where the clipboard-denied notice stands; none unless reads are always denied.
    static std::optional<PasteboardDeniedPlacement> pasteboardDeniedPlacement(
        PasteboardAccessBehaviorSnapshot behavior, const std::string& searchText, PopupFilterCategory categoryFilter,
        const std::optional<std::string>& aiCategoryFilter, std::size_t displayItemCount,
        std::int64_t collapsedPinnedCount);
    // "Scheduled for <date>. Open Settings to cancel."
    static std::string scheduledDeletionSubtitle(const std::string& formattedDate);
};

// The default routes of the banner actions when the root was given no injected action: each
// posts the notification the shell answers.
class PopupBannerRoutes {
public:
    PopupBannerRoutes(const NotificationCenter& center, PopupShellRequestListener& shellRequests);

    // With an injected retry: runs it and reads the key state once (the read's result is
    // returned; a missing reader counts the key as unavailable). Without: asks the shell by
    // notification and returns none; the answer comes as a key-availability notification.
    std::optional<bool> retryEncryptionKey(const std::function<void()>& onRetry,
                                           const std::function<bool()>& readKeyUnavailable) const;
    // Asks the shell to open the settings at the account and sync pane.
    void openAccountSettingsFromScheduledDeletionBanner() const;
    void syncUpgrade(const std::function<void()>& onSyncUpgrade) const;
    void installPendingUpdate(const std::function<void()>& onInstall) const;
    // Opens a settings address through `open` when it is an absolute address (scheme and rest);
    // anything else, or an absent address, does nothing. A missing opener is logged and refuses.
    static bool openSettingsAddress(const std::optional<std::string>& address,
                                    const std::function<bool(const std::string&)>& open);

private:
    const NotificationCenter& center_;
    PopupShellRequestListener& shellRequests_;
};

} // namespace velmora
