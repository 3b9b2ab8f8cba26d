#pragma once

#include "app/shell/StatusBadge.hpp"

#include <functional>
#include <string>

namespace velmora {

struct StatusMenu;

// The desktop side of the shell: the tray icon, windows, dialogs and the
// event loop. Implemented with Qt by the running application; tests record it.
// Every call comes on the main thread.
class ShellHost {
public:
    // How focus is handed back when the popup hides.
    enum class HideRoute { restorePrevious, yieldToPasteTarget, userMovedAway, keepFocus };

    virtual ~ShellHost() = default;

    // "system", "light" or "dark".
    virtual void applyAppearance(const std::string& appearance) = 0;
    // A click on the tray icon. The secondary click (right button) opens the
    // menu, which the host asks for with `menuRequested`.
    enum class StatusClick { primary, secondary, middle };

    struct StatusItemEvents {
        std::function<void(StatusClick)> clicked;
        // The menu to show now, built from the current state.
        std::function<StatusMenu()> menuRequested;
    };

    // Creates the tray icon and its menu. Without a tray on this desktop the
    // host says where the menu went and answers false.
    virtual bool setupStatusItem(StatusItemEvents events) = 0;
    // Whether the tray icon exists and is shown in a tray now.
    virtual bool hasStatusItem() const = 0;
    // The watchdog's repair: re-creates a tray icon that a restarted or newly
    // started tray does not hold. True when it created one.
    virtual bool reviveStatusItem() = 0;
    virtual void setStatusImage(StatusBadge badge) = 0;
    // Shows a flash image in place of the badge icon until the next setStatusImage.
    virtual void setStatusFlashImage(StatusFlash flash) = 0;
    virtual void setStatusToolTip(const std::string& text) = 0;
    // Whether the desktop asks for reduced motion.
    virtual bool prefersReducedMotion() const = 0;
    // A desktop notification.
    virtual void showNotice(const std::string& title, const std::string& message) = 0;
    // The first-run window. Until the terms are accepted it cannot be closed;
    // accepting calls `onTermsAccepted`, finishing the window `onComplete`.
    virtual void showFirstLaunchWindow(bool termsAccepted, std::function<void()> onTermsAccepted,
                                       std::function<void()> onComplete) = 0;
    virtual bool hasFirstLaunchWindow() const = 0;

    // The application's windows as the close rules see them.
    enum class WindowKind { popup, onboarding, other };
    struct WindowEvents {
        // Asked before a window closes; false keeps it open.
        std::function<bool(WindowKind)> shouldClose;
        // Told once a window has closed, with its title.
        std::function<void(WindowKind, const std::string& title)> didClose;
    };
    virtual void setWindowEvents(WindowEvents events) = 0;
    // Visible windows that take part in window cycling: not the popup, not
    // panels or tool windows.
    virtual int regularWindowCount() const = 0;
    // Regular: the windows show in the taskbar; otherwise the application is
    // reached through its tray icon only.
    virtual void setActivationPolicy(bool regular) = 0;
    virtual void closeWindows() = 0;
    // Brings the application's open window (if any) forward.
    virtual void activate() = 0;
    virtual bool isPopupVisible() const = 0;
    virtual void showPopup() = 0;
    virtual void hidePopup(HideRoute route) = 0;
    virtual void openSettings() = 0;
    // The "Clear clipboard history?" confirmation with `message` as its
    // informative text; true when the user confirms.
    virtual bool confirmClearHistory(const std::string& message) = 0;
    // "Keep password-protected exports required?"; true for "Keep It On".
    virtual bool askWhetherBankingWasIntended() = 0;
    // Speaks a short message when the user's screen reader is on; nothing otherwise.
    // `priority`: 50 medium, 90 high (stops what is being said first).
    virtual void announce(const std::string& text, int priority) = 0;
    // Plays a feedback sound ("Tink", "Basso") from the desktop's sound theme, if it has one.
    virtual void playSound(const std::string& name) = 0;
    // Whether synthetic keystrokes can be sent (auto-paste).
    virtual bool isAccessibilityTrusted() = 0;
    // Ends the event loop with `status`; called once, after the teardown.
    virtual void exitEventLoop(int status) = 0;
};

} // namespace velmora
