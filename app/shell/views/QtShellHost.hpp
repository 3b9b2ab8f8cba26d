#pragma once

#include "app/shell/ShellHost.hpp"
#include "app/shell/views/QtPopupPanelHost.hpp"
#include "app/shell/views/MenuBarIconRenderer.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "platform/foundation/Logger.hpp"

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>
#include <cstdint>
#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace velmora {

class AppearanceController;
class DesktopAnimationSetting;
class JoinPinboardWindowHost;
class JoinPinboardWindows;
class OnboardingWindow;

// The desktop side of the shell on Qt: the tray icon and its menu, desktop
// notifications (through the tray, else org.freedesktop.Notifications), the
// first-launch window, the clear-history confirmation and the event loop.
class QtShellHost final : public QObject, public ShellHost, public QAbstractNativeEventFilter {
public:
    explicit QtShellHost(QObject* parent = nullptr);
    ~QtShellHost() override;

    void applyAppearance(const std::string& appearance) override;
    bool setupStatusItem(StatusItemEvents events) override;
    bool hasStatusItem() const override;
    bool reviveStatusItem() override;
    void setStatusImage(StatusBadge badge) override;
    void setStatusFlashImage(StatusFlash flash) override;
    void setStatusToolTip(const std::string& text) override;
    // The desktop's animation setting, read once and then followed.
    bool prefersReducedMotion() const override;
    void showNotice(const std::string& title, const std::string& message) override;
    void showOnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay& chordKeys) override;
    bool hasOnboardingWindow() const override;
    void closeOnboardingWindow() override;
    bool openExternalURL(const std::string& url) override;
    bool isApplicationActive() const override;
    OnboardingWindow* onboardingWindow() const;
    void setWindowEvents(WindowEvents events) override { windowEvents_ = std::move(events); }
    int regularWindowCount() const override;
    void setActivationPolicy(bool regular) override;
    void closeWindows() override;
    void activate() override;

    // The popup panel, which this host hands out.
    QtPopupPanelHost& popupHost() override { return *popupHost_; }
    std::optional<Rect> statusItemFrame() const override;
    bool isScreenReaderRunning() const override { return isScreenReaderEnabled(); }
    void askScreenReaderRunning(std::function<void(bool)> answer) const override;
    bool openSettings() override;
    // The pairing settings window: what it is built from (set once by the application).
    void setSettingsSources(VelmoraSettingsWindow::Sources sources) { settingsSources_ = std::move(sources); }
    VelmoraSettingsWindow* settingsWindow() const { return settingsWindow_.data(); }
    // Closes and deletes the settings window (at quit, before the services its panes read go).
    void destroySettingsWindow();
    // The join-pinboard window an invitation link opens (set once by the application); the
    // delegate reaches it through `joinPinboardWindows`, none until it is set.
    void setJoinPinboardWindows(std::unique_ptr<JoinPinboardWindowHost> windows);
    JoinPinboardWindows* joinPinboardWindows() const;
    JoinPinboardWindowHost* joinPinboardWindowHost() const { return joinPinboardWindows_.get(); }
    bool confirmClearHistory(const std::string& message) override;
    ModalAlertResponse runModalAlert(const ModalAlert& alert) override;
    bool askWhetherBankingWasIntended() override;
    void announce(const std::string& text, int priority) override;
    void playSound(const std::string& name) override;
    bool isAccessibilityTrusted() override;
    // In a Wayland session XWayland's XTEST reaches X windows only: no keystroke is sent, and
    // isAccessibilityTrusted answers false, whatever Qt's platform.
    void refuseSyntheticKeystrokes() { xtestPresent_ = false; }
    // Whether the user's screen reader is on (AT-SPI's ScreenReaderEnabled on the session bus).
    static bool isScreenReaderEnabled();
    void exitEventLoop(int status) override;

    // Notes an X11 tray manager that announces itself after our icon was made:
    // a restarted tray, which holds no icon of ours.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The tray's menu, rebuilt from the delegate's model each time it opens.
    QMenu* statusMenu() const { return menu_.get(); }
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    // Fills `menu` from the model (used for the tray menu; public for pictures and tests).
    static void populateMenu(QMenu& menu, const struct StatusMenu& model);
    // The panel the icon sits on, judged from the desktop's palette at start.
    MenuBarIconRenderer::Panel panel() const { return panel_; }

private:
    void notAvailable(const char* what);
    void createTrayIcon();
    void rebuildMenu();
    // The X11 atoms of the tray selection and of a manager's announcement (0: not X11).
    void internTrayAtoms();

    const Logger logger_{"App"};
    StatusItemEvents events_;
    WindowEvents windowEvents_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    MenuBarIconRenderer::Panel panel_;
    StatusBadge badge_ = StatusBadge::none;
    std::optional<StatusFlash> flash_;
    std::uint32_t traySelectionAtom_ = 0;
    std::uint32_t managerAtom_ = 0;
    bool trayRestarted_ = false;
    QPointer<OnboardingWindow> onboardingWindow_;
    // Read when first asked (the portal's answers are waited for).
    DesktopAnimationSetting& animationSetting() const;
    mutable std::unique_ptr<DesktopAnimationSetting> animationSetting_;
    // The pairing settings window: made at its first opening, then shown and hidden.
    std::optional<VelmoraSettingsWindow::Sources> settingsSources_;
    QPointer<VelmoraSettingsWindow> settingsWindow_;
    std::unique_ptr<JoinPinboardWindowHost> joinPinboardWindows_;
    std::string toolTip_;
    std::optional<bool> xtestPresent_;
    // Made at the first applyAppearance: light or dark, and the palette of the design tokens.
    std::unique_ptr<AppearanceController> appearance_;

    // The popup panel: made with the host, its panel built when the delegate asks.
    std::unique_ptr<QtPopupPanelHost> popupHost_;
};

} // namespace velmora
