#pragma once

#include "app/shell/PopupPanelHost.hpp"
#include "app/shell/StatusItemHost.hpp"
#include "platform/foundation/ModalAlert.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class ChordKeyRelay;
class OnboardingFlowModel;

// The desktop side of the shell: windows, dialogs, notices and the event loop, with the tray icon
// (its own port) and the popup panel (a port the host hands out). Implemented with Qt by the
// running application; tests record it. Every call comes on the main thread.
class ShellHost : public StatusItemHost, public PopupPanelTerms {
public:
    ~ShellHost() override = default;

    // The popup panel's host.
    virtual PopupPanelHost& popupHost() = 0;

    // "system", "light" or "dark".
    virtual void applyAppearance(const std::string& appearance) = 0;

    // Whether the desktop asks for reduced motion.
    virtual bool prefersReducedMotion() const = 0;
    // A desktop notification.
    virtual void showNotice(const std::string& title, const std::string& message) = 0;
    // The first-run window over `model`, which it keeps while it is open; the key presses made in
    // it are offered to `chordKeys`. The user can close it only once the model allows it (and the
    // close rule of `WindowEvents` agrees); `closeOnboardingWindow` closes it without asking.
    virtual void showOnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay& chordKeys) = 0;
    virtual bool hasOnboardingWindow() const = 0;
    virtual void closeOnboardingWindow() = 0;
    // Opens a web page in the desktop's browser. A page that no program opens is told to the
    // user by the host, with an offer to copy the link; false when the host cannot even try.
    virtual bool openExternalURL(const std::string& url) = 0;
    // Whether one of this application's windows is the active window.
    virtual bool isApplicationActive() const = 0;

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
    // Whether the user's screen reader is on.
    virtual bool isScreenReaderRunning() const = 0;
    // The same, told later on the main thread where finding out means a round trip; here at once.
    virtual void askScreenReaderRunning(std::function<void(bool)> answer) const { answer(isScreenReaderRunning()); }

    // Shows the settings window; false when this build has none to show (the
    // host logs why) and the caller tells the user.
    virtual bool openSettings() = 0;
    // The "Clear clipboard history?" confirmation with `message` as its
    // informative text; true when the user confirms.
    virtual bool confirmClearHistory(const std::string& message) = 0;
    // "Keep password-protected exports required?"; true for "Keep It On".
    virtual bool askWhetherBankingWasIntended() = 0;
    // Brings Velmora to the front and runs the alert until it is dismissed.
    virtual ModalAlertResponse runModalAlert(const ModalAlert& alert) = 0;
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
