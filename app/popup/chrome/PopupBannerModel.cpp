/*
 * Turns the popup's state into the one notice strip of the top slot, and supplies default routes
 * for some banner buttons. The inputs first become a record of which banners apply; the focus
 * order picks one from it, and a switch then fills in that banner's symbol, colours, texts and
 * button. Between calls the banner code keeps only its logger and the names of missing actions
 * already logged. The routes stand apart from the choice: they run an injected action or turn to
 * the shell by notification or listener.
 */
#include "app/popup/chrome/PopupBannerModel.hpp"

#include "app/history/CopyConfirmation.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/chrome/PopupChromeStrings.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/desktop/MenuBuilder.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Mutex.hpp"

#include <set>
#include <string_view>

namespace velmora {

namespace {

using BannerKind = PopupFocusOrder::TopBanner;
using BannerTarget = PopupFocusOrder::Target;
using BannerContent = PopupBannerContent;

const Logger& bannerLogger() {
    // Built on first use and shared by the banner code and the routes. The language runs this
    // initialization once, even when several threads arrive together.
    static const Logger logger("PopupBannerModel");
    return logger;
}

// A button whose action the root did not wire: it refuses, and the log says so once per name.
std::function<void()> bannerActionOrRefusal(const std::function<void()>& action, const char* name) {
    // Returned by value, so the button holds its own copy and the record of actions need not
    // outlive it.
    if (action) return action;
    // Only the pointer is captured, so `name` must live as long as the button. The callers below
    // pass string literals, which last for the whole run.
    return [name] {
        struct ToldNames {
            Mutex lock;
            std::set<std::string> names GUARDED_BY(lock);
        };
        // One set serves the buttons of all banners, because the lambda has a single body. A
        // banner that is built again therefore doesn't repeat an error already logged under the
        // same name.
        static ToldNames told;
        MutexLock guard(told.lock);
        // The insertion reports true only when the name was not yet in the set, so the test and
        // the recording are one step under the lock.
        if (told.names.insert(name).second) {
            bannerLogger().error("Banner action {} has no handler; the press does nothing", {pub(std::string(name))});
        }
    };
}

// Begins with the full stop that ends the title it is appended to.
const std::string bannerHistorySafeSentence = ". Your existing clipboard history is safe.";

// What became of the history under copies that came too fast: safe, unless a flood's copies
// pushed out clips kept before it, which it then counts.
std::string copiesTooFastHistorySentence(const std::optional<ClipsPushedOutByAFlood>& pushedOut) {
    // A count of zero or less is treated like no count at all, so the sentence never speaks of 0
    // clips pushed out.
    if (!pushedOut || pushedOut->count <= 0) return PopupChromeStrings::localized(PopupChromeStrings::historyIsSafeKey);
    const bool one = pushedOut->count == 1;
    std::string sentence =
        PopupChromeStrings::localized(one ? PopupChromeStrings::clipPushedOutKey : PopupChromeStrings::clipsPushedOutKey);
    // A count of 3 puts "3" in place of the first "{count}". A text without the placeholder, as a
    // singular form may be, is returned as it stands.
    if (const auto at = sentence.find("{count}"); at != std::string::npos) {
        sentence.replace(at, std::string_view("{count}").size(), std::to_string(pushedOut->count));
    }
    return sentence;
}

// The long date and the short time in the process's locale and the system's time zone, read
// afresh each time so that a change of either shows on the next drawing.
std::string localDeletionDate(Date date) {
    const DateFormatter formatter(DateFormatter::Style::longStyle, DateFormatter::Style::shortStyle);
    return formatter.format(date);
}

// Fills in what the banners with a title above a message have in common. The layout stays at its
// text-column default and no button is set; callers add one, or replace the labels, on the
// returned value.
BannerContent textColumnBanner(BannerKind slot, std::string symbol, BannerContent::Tint tint, BannerContent::Background background,
                         std::string title, std::string message, std::string containerLabel,
                         std::string identifier) {
    BannerContent content;
    content.slot = slot;
    content.symbolName = std::move(symbol);
    content.tint = tint;
    content.background = background;
    // Must come before the two moves below, which leave `title` and `message` without their texts.
    content.textColumnLabel = title + ". " + message;
    content.title = std::move(title);
    content.message = std::move(message);
    content.containerLabel = std::move(containerLabel);
    content.identifier = std::move(identifier);
    return content;
}

// The button is built even when its action is absent; pressing it then only logs the refusal.
BannerContent::Button bannerButton(std::string label, std::optional<BannerTarget> target, const std::function<void()>& action,
                             const char* name) {
    return BannerContent::Button{std::move(label), target, bannerActionOrRefusal(action, name)};
}

} // namespace

// Several flags can be set at once, since each is worked out without regard to the others. Which
// banner wins is settled later by the focus order, so a new banner needs a flag here as well as a
// case in `content`.
PopupFocusOrder::Presence PopupBannerModel::presence(const PopupBannerInputs& in) {
    PopupFocusOrder::Presence p;
    p.screenShareRedactionBanner = in.isBeingObserved;
    p.clipboardUnwatchedBanner = in.clipboardUnwatched.has_value();
    p.encryptionKeyUnavailableBanner = in.isEncryptionKeyUnavailable;
    p.scheduledDeletionBanner = in.scheduledAccountDeletionDate.has_value();
    // Both parts are needed: when the notice stands in place of the empty list, raising the banner
    // too would show it twice.
    p.pasteboardDeniedBanner =
        in.pasteboardDeniedPlacement == PasteboardDeniedPlacement::banner && in.pasteboardDeniedEmptyState.has_value();
    // Stalled and dropping are two values of one field, so at most one of these two flags is set.
    p.captureStallBanner = in.captureHealth.kind == MonitoringPolicy::CaptureHealth::Kind::stalled;
    p.captureDroppingBanner = in.captureHealth.kind == MonitoringPolicy::CaptureHealth::Kind::dropping;
    p.savingOffBanner = in.isSavingOff;
    p.copyFailureBanner = in.copyFailureShown.has_value();
    p.syncUpgradeRequiredBanner = in.isSyncUpgradeRequired;
    // Missing accessibility access is worth a notice only while auto-paste, which needs it, is
    // switched on.
    p.accessibilityBanner = !in.hasAccessibility && in.autoPasteEnabled;
    p.historyLimitBanner = in.historyLimitNotice.has_value();
    p.updateAvailableBanner = in.pendingUpdateVersion.has_value();
    return p;
}

std::optional<PopupBannerContent> PopupBannerModel::choose(const PopupBannerInputs& inputs,
                                                           const PopupBannerActions& actions,
                                                           const std::function<std::string(Date)>& formatDeletionDate) {
    // When the focus order names no banner, nothing is built and the slot stays empty.
    const auto banner = PopupFocusOrder::activeTopBanner(presence(inputs));
    if (!banner) return std::nullopt;
    return content(*banner, inputs, actions, formatDeletionDate);
}

// Can be called for a banner whose state is not set, so absent optional inputs fall back to a
// default value here instead of being read unchecked. Through `choose`, the presence flags have
// already required most of them.
PopupBannerContent PopupBannerModel::content(BannerKind banner, const PopupBannerInputs& in,
                                             const PopupBannerActions& actions,
                                             const std::function<std::string(Date)>& formatDeletionDate) {
    switch (banner) {
    case BannerKind::screenShareRedaction: {
        BannerContent c;
        c.slot = banner;
        c.symbolName = "eye.slash.fill";
        c.tint = BannerContent::Tint::white;
        c.background = BannerContent::Background::critical;
        c.layout = BannerContent::Layout::singleText;
        c.title = "Screen share detected — content hidden.";
        // Differs from the visible title on purpose: the banner is read as one element, and this
        // label is what stands for it.
        c.containerLabel = "Screen share detected. Clipboard previews are hidden.";
        c.combinesIntoOneElement = true;
        c.identifier = "velmora-popup.screen-share-banner";
        return c;
    }
    case BannerKind::clipboardUnwatched: {
        const auto notice = in.clipboardUnwatched.value_or(PopupClipboardUnwatchedNotice{});
        auto c = textColumnBanner(banner, "exclamationmark.triangle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, notice.title, notice.message,
                                  "Clipboard notice", "velmora-popup.clipboard-unwatched-banner");
        return c;
    }
    case BannerKind::encryptionKeyUnavailable: {
        auto c = textColumnBanner(banner, "exclamationmark.triangle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention,
                                  "Can't access the encryption key — new copies aren't saved",
                                  "If your system asks, allow Velmora access to open your clips again",
                                  "Encryption key notice", "velmora-popup.encryption-key-banner");
        c.button = bannerButton("Try Again", BannerTarget::encryptionKeyUnavailableBanner, actions.retryEncryptionKey,
                                "retryEncryptionKey");
        return c;
    }
    case BannerKind::scheduledDeletion: {
        const Date due = in.scheduledAccountDeletionDate.value_or(Date());
        // A given formatter wins over the local one, which lets a caller fix the locale and zone
        // of the text.
        const std::string date = formatDeletionDate ? formatDeletionDate(due) : localDeletionDate(due);
        auto c = textColumnBanner(banner, "exclamationmark.triangle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, "Account deletion scheduled",
                                  scheduledDeletionSubtitle(date), "Scheduled account deletion notice",
                                  "velmora-popup.scheduled-deletion-banner");
        c.button = bannerButton("Open Settings", BannerTarget::scheduledDeletionBanner, actions.openAccountSettings,
                                "openAccountSettings");
        return c;
    }
    case BannerKind::pasteboardDenied: {
        // The policy's state supplies the symbol and the keys of the title, message and button
        // label; the keys are turned into texts here.
        const auto state = in.pasteboardDeniedEmptyState.value_or(PasteboardAccessPolicy::EmptyState{});
        auto c = textColumnBanner(banner, state.systemImage, BannerContent::Tint::attention, BannerContent::Background::attention,
                                  PopupChromeStrings::localized(state.titleKey),
                                  PopupChromeStrings::localized(state.messageKey), "Pasteboard notice",
                                  "velmora-popup.pasteboard-denied-banner");
        c.button = bannerButton(PopupChromeStrings::localized(state.actionTitleKey), BannerTarget::pasteboardDeniedBanner,
                                actions.openPasteboardSettings, "openPasteboardSettings");
        return c;
    }
    case BannerKind::captureStall: {
        auto c = textColumnBanner(banner, "exclamationmark.triangle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, "Velmora isn't watching the clipboard",
                                  PopupChromeStrings::localized(PopupChromeStrings::stallCauseKey), "Capture notice",
                                  "velmora-popup.capture-health-banner");
        // Replaces the label that the helper joined from title and message. It is a fixed text, so
        // a change to the visible wording has to be made here too.
        c.textColumnLabel = "Velmora isn't watching the clipboard. Your computer was busy or asleep. Copies made since "
                            "then may be missing. Everything already saved is safe.";
        c.button = bannerButton("Restart Capture", BannerTarget::captureStallBanner, actions.restartCapture,
                                "restartCapture");
        return c;
    }
    case BannerKind::captureDropping: {
        const std::string title = "Recent copies were skipped — check your capture filters";
        auto c = textColumnBanner(banner, "tray.and.arrow.down.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, title,
                                  copiesTooFastHistorySentence(in.clipsPushedOutByAFlood), "",
                                  "velmora-popup.capture-drop-banner");
        // The label needs the finished message, which by now has been moved into the content, so
        // the helper was given an empty label and the real one is set afterwards.
        c.containerLabel = title + ". " + c.message.value_or("");
        // The banner is read as one element under its container label, so a second label on the
        // text column would be redundant.
        c.textColumnLabel.reset();
        c.combinesIntoOneElement = true;
        return c;
    }
    case BannerKind::savingOff: {
        auto c = textColumnBanner(banner, "pause.circle.fill", BannerContent::Tint::glassSecondary,
                                  BannerContent::Background::neutral, in.pausedTitle,
                                  PopupChromeStrings::localized(PopupChromeStrings::historyIsSafeKey),
                                  "Saving notice", "velmora-popup.saving-off-banner");
        // Joined from the title and the fixed sentence, not from the localized message. A title
        // "Paused" gives "Paused. Your existing clipboard history is safe."
        c.textColumnLabel = in.pausedTitle + bannerHistorySafeSentence;
        c.button = bannerButton("Turn Saving Back On", BannerTarget::savingOffBanner, actions.turnSavingBackOn,
                                "turnSavingBackOn");
        return c;
    }
    case BannerKind::copyFailure: {
        const CopyFailure failure = in.copyFailureShown.value_or(CopyFailure::storeFailed);
        // With a count of earlier unsaved copies the newest copy did succeed, so the title speaks
        // of the earlier ones; otherwise it states the failure itself.
        const std::string title =
            in.earlierCopiesNotSaved
                ? CopyConfirmation::earlierCopiesNotSavedMessage(failure, *in.earlierCopiesNotSaved)
                : CopyConfirmation::failureMessage(failure);
        // Only a rate-limited failure can mention clips pushed out. For other failures the history
        // counts as safe even if a flood's count is present in the inputs.
        auto c = textColumnBanner(banner, "xmark.circle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, title,
                                  failure == CopyFailure::rateLimited
                                      ? copiesTooFastHistorySentence(in.clipsPushedOutByAFlood)
                                      : PopupChromeStrings::localized(PopupChromeStrings::historyIsSafeKey),
                                  "", "velmora-popup.copy-not-saved-banner");
        // Set after the call for the same reason as in the skipped-copies banner: it is made from
        // the finished message.
        c.containerLabel = title + ". " + c.message.value_or("");
        c.textColumnLabel.reset();
        c.combinesIntoOneElement = true;
        return c;
    }
    case BannerKind::syncUpgradeRequired: {
        auto c = textColumnBanner(banner, "arrow.up.circle.fill", BannerContent::Tint::attention,
                                  BannerContent::Background::attention, "Update Velmora to continue syncing",
                                  "Clips on this computer are still saved.", "Sync update notice",
                                  "velmora-popup.sync-upgrade-banner");
        // The label follows the distribution channel and any pending version, while the action is
        // the same in each case.
        c.button = bannerButton(syncActionTitle(in.distributionChannel, in.pendingUpdateVersion),
                                BannerTarget::syncUpgradeRequiredBanner, actions.syncUpgrade, "syncUpgrade");
        return c;
    }
    case BannerKind::accessibility: {
        auto c = textColumnBanner(banner, "info.circle.fill", BannerContent::Tint::glassSecondary,
                                  BannerContent::Background::neutral, "Auto-paste is off", AutoPastePermissionPane::popupHint(in.globalShortcutsTaken),
                                  "Permission notice", "velmora-popup.accessibility-banner");
        // Drops the joined label, so the title and the hint are read as two separate texts.
        c.textColumnLabel.reset();
        c.button = bannerButton("Open Settings", BannerTarget::accessibilityBanner, actions.openAccessibilitySettings,
                                "openAccessibilitySettings");
        return c;
    }
    case BannerKind::historyLimit: {
        const auto notice = in.historyLimitNotice.value_or(ClipboardHistoryPolicy::HistoryLimitNotice{});
        // Only the nearing case gets the warning symbol and colours; any other kind of limit
        // notice appears as neutral information.
        const bool nearing =
            notice.kind.kind == ClipboardHistoryPolicy::HistoryLimitNotice::Case::nearingStorageLimit;
        const std::string title = notice.title();
        // With a title of 10 characters the message starts at index 12. A summary of 12 characters
        // or fewer gives an empty message, and the size test also keeps `substr` from throwing on
        // a start past the end.
        const std::string summary = notice.accessibilitySummary();
        // The summary is the title, ". " and the eviction rule; the rule is the message.
        std::string message = summary.size() > title.size() + 2 ? summary.substr(title.size() + 2) : std::string();
        auto c = textColumnBanner(banner, nearing ? "externaldrive.badge.exclamationmark" : "internaldrive",
                                  nearing ? BannerContent::Tint::attention : BannerContent::Tint::glassSecondary,
                                  nearing ? BannerContent::Background::attention : BannerContent::Background::neutral, title,
                                  std::move(message), "History limit notice", "velmora-popup.history-limit-banner");
        // The summary already holds both title and rule, so it is used as it is.
        c.textColumnLabel = summary;
        c.button = bannerButton("History & Storage…", BannerTarget::historyLimitBanner, actions.openStorageSettings,
                                "openStorageSettings");
        return c;
    }
    // Built by hand because it has a single text and no container. The title is hidden from
    // assistive technologies, so the button's label has to carry the news, and the identifier sits
    // on the button as well.
    case BannerKind::updateAvailable: {
        BannerContent c;
        c.slot = banner;
        c.symbolName = "arrow.up.circle.fill";
        c.tint = BannerContent::Tint::glassSecondary;
        c.background = BannerContent::Background::neutral;
        c.layout = BannerContent::Layout::singleText;
        c.title = "An update is available";
        c.titleIsAccessible = false;
        // A pending version "2.4" gives "Update to 2.4…". The empty fallback matters only when
        // this banner is asked for directly, since its presence flag requires a version.
        c.button = bannerButton("Update to " + in.pendingUpdateVersion.value_or("") + "…",
                                BannerTarget::updateAvailableBanner, actions.installPendingUpdate, "installPendingUpdate");
        c.identifier = "velmora-popup.update-available-banner";
        c.identifierOnButton = true;
        return c;
    }
    }
    // Reached only by a value without a case above. Leaving out a `default` lets compilers warn
    // when an enumerator is not handled.
    return BannerContent{};
}

PopupBannerContent PopupBannerModel::actionConfirmation(const PopupActionConfirmation& confirmation) {
    BannerContent c;
    c.symbolName = confirmation.symbolName;
    c.tint = BannerContent::Tint::pinnedAccent;
    c.background = BannerContent::Background::neutral;
    c.layout = BannerContent::Layout::singleText;
    c.singleTextWeight = BannerContent::TextWeight::medium;
    // A banner without a preview is its message alone, with no empty quotes after it. Only a
    // preview may be cut at the end of one line; a message alone (why nothing was copied, say)
    // wraps and is read whole.
    const bool previewed = !confirmation.preview.empty();
    c.elidesSingleText = previewed;
    // The message "Copied" with the preview "abc" is shown as Copied “abc”, while the label below
    // reads "Copied: abc", without the quotes.
    c.title = previewed ? confirmation.message + " \u201C" + confirmation.preview + "\u201D" : confirmation.message;
    c.containerLabel = previewed ? confirmation.message + ": " + confirmation.preview : confirmation.message;
    c.combinesIntoOneElement = true;
    return c;
}

// Increased contrast changes only the neutral background; the other two keep one opacity in both
// modes.
double PopupBannerModel::backgroundOpacity(PopupBannerContent::Background background, bool increasedContrast) {
    switch (background) {
    case BannerContent::Background::neutral: return increasedContrast ? 0.16 : 0.06;
    case BannerContent::Background::attention: return 0.12;
    case BannerContent::Background::critical: return 0.85;
    }
    // For a value outside the enumeration: the neutral opacity at normal contrast.
    return 0.06;
}

bool PopupBannerModel::isSavingOff(bool autoStartMonitoring, bool isPaused) { return !autoStartMonitoring || isPaused; }

std::string PopupBannerModel::pausedTitle(bool autoStartMonitoring, std::optional<Date> timedPauseFireDate,
                                          Date referenceNow) {
    return MenuBuilder::pausedStatusTitle(autoStartMonitoring ? timedPauseFireDate : std::nullopt, referenceNow);
}

std::string PopupBannerModel::syncActionTitle(DistributionChannel channel,
                                              const std::optional<std::string>& pendingVersion) {
    // Tested first, so a store build never names a version, even with one pending. On other
    // channels a pending "2.4" gives "Update to 2.4…", and none gives "Check for Updates…".
    if (channel == DistributionChannel::macAppStore) return "Open App Store";
    if (pendingVersion) return "Update to " + *pendingVersion + "…";
    return "Check for Updates…";
}

std::optional<PasteboardDeniedPlacement> PopupBannerModel::pasteboardDeniedPlacement(
    PasteboardAccessBehaviorSnapshot behavior, const std::string& searchText, PopupFilterCategory categoryFilter,
    const std::optional<std::string>& aiCategoryFilter, std::size_t displayItemCount,
    std::int64_t collapsedPinnedCount) {
    if (behavior != PasteboardAccessBehaviorSnapshot::alwaysDeny) return std::nullopt;
    // The notice may replace the list only when nothing else explains or fills it. A search or a
    // filter counts even if it finds nothing, and so do collapsed pins: with no search or filter
    // and 0 items, 2 collapsed pins give the banner and 0 give the empty state.
    const bool listWouldShowSomething = !searchText.empty() || categoryFilter != PopupFilterCategory::all ||
                                        aiCategoryFilter.has_value() || displayItemCount > 0 ||
                                        collapsedPinnedCount >= 1;
    return listWouldShowSomething ? PasteboardDeniedPlacement::banner : PasteboardDeniedPlacement::emptyState;
}

std::string PopupBannerModel::scheduledDeletionSubtitle(const std::string& formattedDate) {
    return "Scheduled for " + formattedDate + ". Open Settings to cancel.";
}

// Both are kept as references, so they must outlive this object.
PopupBannerRoutes::PopupBannerRoutes(const NotificationCenter& center, PopupShellRequestListener& shellRequests)
    : center_(center), shellRequests_(shellRequests) {}

std::optional<bool> PopupBannerRoutes::retryEncryptionKey(const std::function<void()>& onRetry,
                                                          const std::function<bool()>& readKeyUnavailable) const {
    if (!onRetry) {
        center_.post(AppNotifications::retryEncryptionKeyRequested);
        return std::nullopt;
    }
    // The state is read as soon as the retry returns, so work that the retry leaves to finish
    // later is not reflected in the result.
    onRetry();
    if (!readKeyUnavailable) {
        bannerLogger().error("No reader of the encryption key's state; the key counts as unavailable");
        return true;
    }
    return readKeyUnavailable();
}

// Takes no injected action, unlike the other routes, and calls the shell's listener directly
// instead of posting a notification.
void PopupBannerRoutes::openAccountSettingsFromScheduledDeletionBanner() const {
    shellRequests_.openSettingsRequested(RequestedSettingsTab::accountSync);
}

// An injected action replaces the notification, so a press never causes both.
void PopupBannerRoutes::syncUpgrade(const std::function<void()>& onSyncUpgrade) const {
    if (onSyncUpgrade) {
        onSyncUpgrade();
        return;
    }
    center_.post(AppNotifications::openSyncUpgradeFromPopup);
}

// Follows the same rule as the sync route, with its own notification.
void PopupBannerRoutes::installPendingUpdate(const std::function<void()>& onInstall) const {
    if (onInstall) {
        onInstall();
        return;
    }
    center_.post(AppNotifications::openPendingUpdateFromPopup);
}

bool PopupBannerRoutes::openSettingsAddress(const std::optional<std::string>& address,
                                            const std::function<bool(const std::string&)>& open) {
    if (!address) return false;
    const auto colon = address->find(':');
    // Needs at least one character on each side of the first colon. In "app:" the colon is at 3
    // and the size is 4, so it is refused; "app:x" goes on to the scheme check.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= address->size()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char ch = (*address)[i];
        // Plain range tests, unlike `std::isalpha`, don't depend on the locale.
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        // The first character must be a letter; digits, "+", "-" and "." are allowed only after
        // it, as in a URI scheme. So "a1:x" passes and "1a:x" is refused.
        const bool schemeChar = letter || (i > 0 && ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.'));
        if (!schemeChar) return false;
    }
    // Checked after the address, so a malformed address returns false without logging a missing
    // opener.
    if (!open) {
        bannerLogger().error("No opener for settings addresses; the address is not opened");
        return false;
    }
    // The result is the opener's own answer; passing the checks above does not by itself mean that
    // the address was opened.
    return open(*address);
}

} // namespace velmora
