#pragma once

#include "app/shell/PopupPanelHost.hpp"
#include "platform/foundation/Logger.hpp"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmora {

class X11PointerPressMonitor;

// The popup panel on Qt: a frameless, stay-on-top tool window built from the widgets the
// application gives, activated through the window manager, and watched (raw presses on X11, the
// application's own presses, the active window, the workspace) for what dismisses it.
class QtPopupPanelHost final : public QObject, public PopupPanelHost {
public:
    // What the application gives the host to build the popup from.
    struct PopupWidgets {
        // The panel window: a frameless, stay-on-top tool window.
        std::function<std::unique_ptr<QWidget>(ClipboardPopupViewModel&, const PopupShowing&)> makePanel;
        // The panel's content (the root view) for one host lifetime and glass
        // tint amount; the host lays it out to fill the panel and owns it.
        std::function<QWidget*(QWidget& panel, ClipboardPopupViewModel&, const PopupShowing&,
                               std::shared_ptr<PopupHostLifetime>, double glassTintAmount)>
            makeContent;
        // Told after each placement (the panel keeps where its narrow frame would sit).
        std::function<void(QWidget& panel, Point reference, bool anchored)> placed;
        std::function<void(QWidget& panel, bool focus)> focusSearchField;
        // Windows shown beside the popup (the hover card, the preview) whose presses belong to it.
        std::function<bool(const QWidget& window)> isCompanion;
    };

    explicit QtPopupPanelHost(QObject* parent = nullptr);
    ~QtPopupPanelHost() override;

    void setPopupWidgets(PopupWidgets widgets) { popupWidgets_ = std::move(widgets); }
    // Told, with the panel's window, each time the shown popup gets the keyboard for one of its
    // views (and at a showing of a popup that already has it).
    void setPopupKeyboardArrival(std::function<void(std::uint64_t window)> arrived) {
        popupKeyboardArrived_ = std::move(arrived);
    }
    QWidget* popupPanel() const { return popupPanel_.get(); }
    // Takes the panel and its content down; the application does this before
    // the popup's view model goes, since the content reads it to the end.
    void destroyPopupPanel();
    // The press monitor to use instead of one opened on $DISPLAY (tests).
    void setPressMonitor(std::unique_ptr<X11PointerPressMonitor> monitor);

    bool createPopupPanel(ClipboardPopupViewModel& model, PopupShowing showing) override;
    bool hasPopupPanel() const override { return popupPanel_ != nullptr; }
    void buildPopupContent(std::shared_ptr<PopupHostLifetime> lifetime, double glassTintAmount) override;
    bool isPopupVisible() const override;
    void showPopup() override;
    void hidePopup(HideRoute route) override;
    std::vector<WindowPositioner::ScreenGeometry> screens() const override;
    PointerState pointerState() const override;
    Point pointerLocation() const override;
    std::optional<Rect> popupFrame() const override;
    void placePopup(Rect frame, Point reference, bool anchored) override;
    bool isPopupKey() const override;
    void makePopupKey() override;
    bool hasDialogOverPopup() const override;
    void focusPopupSearchField(bool focus) override;
    void installPopupDismissalMonitors(PopupDismissalEvents events) override;
    void removePopupDismissalMonitors() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRawPress(int button);
    void onActiveWindowChanged(std::uint64_t window);
    bool isOwnWindow(std::uint64_t window) const;
    void onApplicationStateChanged(Qt::ApplicationState state);
    void tellIfPopupHasKeyboard();

    const Logger logger_{"App"};
    PopupWidgets popupWidgets_;
    std::unique_ptr<QWidget> popupPanel_;
    QPointer<QWidget> popupContent_;
    ClipboardPopupViewModel* popupModel_ = nullptr;
    PopupShowing popupShowing_;
    std::unique_ptr<X11PointerPressMonitor> pressMonitor_;
    bool pressMonitorOpened_ = false;
    // The popup is activated by the request sent to the window manager alone (createPopupPanel).
    bool activationAskedOfWindowManager_ = false;
    bool saidNoPressMonitor_ = false;
    bool saidNoSearchFocus_ = false;
    std::optional<PopupDismissalEvents> dismissalEvents_;
    // Whether the application was active at some time since the monitors were installed.
    bool applicationWasActive_ = false;
    QMetaObject::Connection applicationStateConnection_;
    std::function<void(std::uint64_t window)> popupKeyboardArrived_;
    QMetaObject::Connection popupFocusConnection_;
};

} // namespace velmora
