#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The popup's keyboard focus rules, free of views: which focusable controls
// are on screen, which banner owns the top slot, where Tab and Shift+Tab go,
// and what Space does on each control. Every function is pure.
class PopupFocusOrder {
public:
    PopupFocusOrder() = delete;

    // The focusable controls; the declaration order is the Tab order.
    enum class Target {
        encryptionKeyUnavailableBanner,
        scheduledDeletionBanner,
        pasteboardDeniedBanner,
        captureStallBanner,
        savingOffBanner,
        syncUpgradeRequiredBanner,
        accessibilityBanner,
        historyLimitBanner,
        updateAvailableBanner,
        searchField,
        searchOperatorHint,
        filterMenu,
        pasteStackChip,
        sortMenu,
        newSnippet,
        snippetsToggle,
        emptyStateAction,
        showMore,
        olderClips,
        detailRevealSecret,
        detailOpenURL,
        detailQuickLook,
        detailShowInFinder,
        footerGear,
    };
    static constexpr std::size_t targetCount = 24;
    static const std::array<Target, targetCount>& allCases();
    // The case name.
    static std::string_view rawValue(Target target);
    // The case of that name; none for any other text.
    static std::optional<Target> targetFromRawValue(std::string_view raw);

    // What is on screen now.
    struct Presence {
        bool encryptionKeyUnavailableBanner = false;
        bool scheduledDeletionBanner = false;
        bool pasteboardDeniedBanner = false;
        bool captureStallBanner = false;
        bool savingOffBanner = false;
        bool accessibilityBanner = false;
        bool historyLimitBanner = false;
        bool updateAvailableBanner = false;
        bool emptyStateAction = false;
        bool showMore = false;
        bool olderClips = false;
        bool screenShareRedactionBanner = false;
        bool captureDroppingBanner = false;
        bool copyFailureBanner = false;
        bool detailRevealSecret = false;
        bool detailOpenURL = false;
        bool detailQuickLook = false;
        bool detailShowInFinder = false;
        bool syncUpgradeRequiredBanner = false;
        bool snippetsToggle = false;
        bool clipboardUnwatchedBanner = false;
    };

    // The one banner that owns the top slot.
    enum class TopBanner {
        screenShareRedaction,
        clipboardUnwatched,
        encryptionKeyUnavailable,
        scheduledDeletion,
        pasteboardDenied,
        captureStall,
        captureDropping,
        savingOff,
        copyFailure,
        syncUpgradeRequired,
        accessibility,
        historyLimit,
        updateAvailable,
    };

    enum class Direction { forward, backward };

    enum class SpaceAction {
        pressControl,
        toggleSearchOperatorHint,
        newSnippet,
        toggleSnippets,
        retryEncryptionKey,
        openAccountSettings,
        openPasteboardSettings,
        restartCapture,
        turnSavingBackOn,
        openSyncUpgrade,
        openAccessibilitySettings,
        openHistoryLimitSettings,
        openPendingUpdate,
        openSettings,
        showMore,
        toggleOlderClips,
        detailRevealSecret,
        detailOpenURL,
        detailQuickLook,
        detailShowInFinder,
    };

    // How a Space press acts; supplied by the root view on each press.
    struct SpaceHandlers {
        std::function<void()> toggleSearchOperatorHint;
        std::function<void()> newSnippet;
        std::function<void()> toggleSnippets;
        std::function<void()> retryEncryptionKey;
        std::function<void()> openAccountSettings;
        std::optional<std::string> pasteboardSettingsURL;
        std::function<void(const std::string&)> openURL;
        std::function<void()> restartCapture;
        std::function<void()> turnSavingBackOn;
        std::function<void()> openSyncUpgrade;
        std::function<void()> openHistoryLimitSettings;
        std::function<void()> openPendingUpdate;
        std::function<void()> openSettings;
        std::function<void()> showMore;
        bool isLoadingOlderClips = false;
        std::function<void()> loadOlderClips;
        std::function<void()> stopLoadingOlderClips;
        std::function<bool(Target)> isControlEnabled;
        std::function<void(Target)> pressControl;
        std::function<void()> detailRevealSecret;
        std::function<void()> detailOpenURL;
        std::function<void()> detailQuickLook;
        std::function<void()> detailShowInFinder;
    };

    // Shared by the shell and the popup's root view: the control the shell asks
    // to focus, and the control focus last came to rest on.
    struct Request {
        std::optional<Target> target;
        std::optional<Target> lastSettledTarget;
    };

    // The system settings page for keystroke permission; this desktop has none.
    static std::optional<std::string> accessibilitySettingsURL();

    static std::optional<TopBanner> activeTopBanner(const Presence& presence);
    static std::set<Target> presentTargets(const Presence& presence);
    static std::optional<Target> next(std::optional<Target> from, Direction direction, const std::set<Target>& present);
    static std::optional<SpaceAction> spaceAction(std::optional<Target> target);
    static void performSpace(SpaceAction action, Target target, const SpaceHandlers& handlers);
    static std::optional<int> segmentAfter(int index, int count);
    static bool searchFieldLossClearsTarget(std::optional<Target> tracked, std::optional<Target> requested,
                                            bool isRenaming);
};

} // namespace velmora
