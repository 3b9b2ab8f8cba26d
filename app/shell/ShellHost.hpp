#pragma once

#include <functional>
#include <string>

namespace velmora {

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
    // Creates the tray icon and its menu; `quit` is the menu's Quit action.
    virtual void setupStatusItem(std::function<void()> quit) = 0;
    virtual void setStatusToolTip(const std::string& text) = 0;
    virtual void flashStatusItem(bool success) = 0;
    // A desktop notification.
    virtual void showNotice(const std::string& title, const std::string& message) = 0;
    // The first-run window. Until the terms are accepted it cannot be closed;
    // accepting calls `onTermsAccepted`, finishing the window `onComplete`.
    virtual void showFirstLaunchWindow(bool termsAccepted, std::function<void()> onTermsAccepted,
                                       std::function<void()> onComplete) = 0;
    virtual bool hasFirstLaunchWindow() const = 0;
    virtual void closeWindows() = 0;
    // Brings the application's open window (if any) forward.
    virtual void activate() = 0;
    virtual bool isPopupVisible() const = 0;
    virtual void showPopup() = 0;
    virtual void hidePopup(HideRoute route) = 0;
    virtual void openSettings() = 0;
    // The "Clear clipboard history?" confirmation; true when the user confirms.
    virtual bool confirmClearHistory() = 0;
    // "Keep password-protected exports required?"; true for "Keep It On".
    virtual bool askWhetherBankingWasIntended() = 0;
    // Whether synthetic keystrokes can be sent (auto-paste).
    virtual bool isAccessibilityTrusted() = 0;
    // Ends the event loop with `status`; called once, after the teardown.
    virtual void exitEventLoop(int status) = 0;
};

} // namespace velmora
