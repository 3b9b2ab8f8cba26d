#pragma once

#include "app/shell/ShellHost.hpp"
#include "platform/foundation/Logger.hpp"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace velmora {

class FirstLaunchWindow;

// The desktop side of the shell on Qt: the tray icon and its menu, desktop
// notifications (through the tray, else org.freedesktop.Notifications), the
// first-launch window, the clear-history confirmation and the event loop.
class QtShellHost final : public QObject, public ShellHost {
public:
    explicit QtShellHost(QObject* parent = nullptr);
    ~QtShellHost() override;

    void applyAppearance(const std::string& appearance) override;
    void setupStatusItem(std::function<void()> quit) override;
    void setStatusToolTip(const std::string& text) override;
    void flashStatusItem(bool success) override;
    void showNotice(const std::string& title, const std::string& message) override;
    void showFirstLaunchWindow(bool termsAccepted, std::function<void()> onTermsAccepted,
                               std::function<void()> onComplete) override;
    bool hasFirstLaunchWindow() const override;
    void closeWindows() override;
    void activate() override;
    bool isPopupVisible() const override { return false; }
    void showPopup() override;
    void hidePopup(HideRoute route) override;
    void openSettings() override;
    bool confirmClearHistory() override;
    bool askWhetherBankingWasIntended() override;
    bool isAccessibilityTrusted() override;
    void exitEventLoop(int status) override;

    // The tray icon, drawn so the shell needs no image files.
    static QIcon makeTrayIcon(bool dark);

private:
    void notAvailable(const char* what);

    const Logger logger_{"App"};
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QTimer> flashTimer_;
    QIcon icon_;
    QPointer<FirstLaunchWindow> firstLaunchWindow_;
    std::string toolTip_;
    std::optional<bool> xtestPresent_;
};

} // namespace velmora
