#include "app/shell/views/QtPopupPanelHost.hpp"

#include "app/desktop/views/ScreenCoordinates.hpp"
#include "app/shell/PopupActivationPolicy.hpp"
#include "app/shell/PopupHosting.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/X11PointerPressMonitor.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora {

namespace {

// Asks the window manager to make `window` the active one, speaking as a pager
// does: the shortcut that asked for the popup reached us on another display
// connection, so the time Qt would name is older than the user's last input in
// the window in front, and a window manager that prevents focus stealing
// would leave the keyboard there.
void askWindowManagerToActivate(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return;
    constexpr long pagerSource = 2;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = pagerSource;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Whether a window manager runs that takes _NET_ACTIVE_WINDOW requests (it names the request in
// _NET_SUPPORTED on the root window): then the popup is activated by that request alone.
bool windowManagerTakesActivationRequests() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return false;
    const Atom request = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    constexpr long mostAtomsRead = 4096;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0,
                           mostAtomsRead, False, XA_ATOM, &type, &format, &count, &remaining, &data);
    bool supported = false;
    if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        supported = std::find(atoms, atoms + count, request) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return supported;
}

// The window the window manager names active (_NET_ACTIVE_WINDOW), none when it cannot be read.
std::optional<unsigned long> windowManagerActiveWindow() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &remaining, &data);
    std::optional<unsigned long> active;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        active = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return active;
}

// Qt makes a window its active one when the X server tells it that the window took the
// keyboard. The popup hidden for a paste and shown again before Qt heard that it had lost the
// keyboard gets no such news: Qt still holds it for its focus window, so it never becomes the
// active window again, and its keys (Ctrl+K, the arrows, Esc) go unhandled though it is in
// front. When the window manager names the popup active, Qt is told so here.
void adoptActivationFromWindowManager(QWidget& panel) {
    if (!panel.isVisible() || panel.isActiveWindow()) return;
    const auto active = windowManagerActiveWindow();
    if (!active || *active != static_cast<unsigned long>(panel.winId())) return;
    Logger("App").debug("The popup is active but Qt did not see it take the keyboard; it is made the active window");
    QApplication::setActiveWindow(&panel);
}

QWidget* topLevelWidgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) return widget;
    }
    return nullptr;
}

} // namespace

QtPopupPanelHost::QtPopupPanelHost(QObject* parent) : QObject(parent) {}

QtPopupPanelHost::~QtPopupPanelHost() {
    removePopupDismissalMonitors();
    disconnect(popupFocusConnection_);
    popupContent_.clear();
    popupPanel_.reset();
}

bool QtPopupPanelHost::createPopupPanel(ClipboardPopupViewModel& model, PopupShowing showing) {
    if (popupPanel_) return true;
    if (!popupWidgets_.makePanel) {
        logger_.error("No popup panel can be built: the application gave the host none");
        return false;
    }
    popupPanel_ = popupWidgets_.makePanel(model, showing);
    if (!popupPanel_) {
        logger_.error("The popup panel could not be built");
        return false;
    }
    popupModel_ = &model;
    popupShowing_ = std::move(showing);
    // Where the window manager takes activation requests, the one sent at each showing is the only
    // one: the panel is mapped with a user time of zero, so the window manager does not focus it
    // at the map as well, and neither the panel nor Qt asks for it again once it is mapped. Each
    // of those would have the window manager raise and focus the panel once more before it names
    // it active. Set before the panel's window exists, which takes it over.
    activationAskedOfWindowManager_ = windowManagerTakesActivationRequests();
    if (activationAskedOfWindowManager_) popupPanel_->setAttribute(Qt::WA_ShowWithoutActivating);
    // The window manager's answer to the showing: the panel active with one of its views focused.
    popupFocusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && popupPanel_ && now->window() == popupPanel_.get()) tellIfPopupHasKeyboard();
    });
    return true;
}

void QtPopupPanelHost::tellIfPopupHasKeyboard() {
    if (!popupKeyboardArrived_ || !popupPanel_ || !popupPanel_->isVisible() || !popupPanel_->isActiveWindow()) return;
    const QWidget* focused = popupPanel_->focusWidget();
    if (focused == nullptr || focused->window() != popupPanel_.get()) return;
    popupKeyboardArrived_(static_cast<std::uint64_t>(popupPanel_->winId()));
}

void QtPopupPanelHost::buildPopupContent(std::shared_ptr<PopupHostLifetime> lifetime, double glassTintAmount) {
    if (!popupPanel_ || popupModel_ == nullptr) return;
    if (!popupWidgets_.makeContent) {
        logger_.error("No popup content can be built: the application gave the host none");
        return;
    }
    QWidget* content = popupWidgets_.makeContent(*popupPanel_, *popupModel_, popupShowing_, std::move(lifetime),
                                                 glassTintAmount);
    if (content == nullptr) {
        logger_.error("The popup content could not be built");
        return;
    }
    auto* layout = popupPanel_->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(popupPanel_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (popupContent_ && popupContent_ != content) {
        layout->removeWidget(popupContent_);
        popupContent_->hide();
        popupContent_->deleteLater();
    }
    // The panel may have taken the content into its layout already.
    if (layout->indexOf(content) < 0) {
        content->setParent(popupPanel_.get());
        layout->addWidget(content);
    }
    popupContent_ = content;
    content->show();
}

void QtPopupPanelHost::destroyPopupPanel() {
    removePopupDismissalMonitors();
    disconnect(popupFocusConnection_);
    if (popupPanel_) popupPanel_->hide();
    popupContent_.clear();
    popupPanel_.reset();
    popupModel_ = nullptr;
}

bool QtPopupPanelHost::isPopupVisible() const { return popupPanel_ && popupPanel_->isVisible(); }

void QtPopupPanelHost::showPopup() {
    if (!popupPanel_) {
        logger_.error("There is no popup panel to show");
        return;
    }
    popupPanel_->show();
    popupPanel_->raise();
    if (!activationAskedOfWindowManager_) popupPanel_->activateWindow();
    askWindowManagerToActivate(*popupPanel_);
    // Shown again while it has the keyboard: no focus change will tell.
    tellIfPopupHasKeyboard();
    // A busy window manager may take the request before it manages the newly mapped
    // panel, and then drop it: ask again while the panel is shown without the keyboard,
    // unless a dialog the popup opened has it (the request would push it under the popup).
    QPointer<QWidget> panel = popupPanel_.get();
    for (const int delayMs : {50, 150, 400, 1000}) {
        QTimer::singleShot(delayMs, panel, [this, panel] {
            if (!panel || !panel->isVisible() || hasDialogOverPopup()) return;
            adoptActivationFromWindowManager(*panel);
            if (!panel->isActiveWindow()) askWindowManagerToActivate(*panel);
        });
    }
}

void QtPopupPanelHost::hidePopup(HideRoute) {
    // The hover card and menus are child windows of the panel and go with it.
    if (popupPanel_) popupPanel_->hide();
}

std::vector<WindowPositioner::ScreenGeometry> QtPopupPanelHost::screens() const { return ScreenCoordinates::screens(); }

QtPopupPanelHost::Point QtPopupPanelHost::pointerLocation() const {
    return ScreenCoordinates::toGlobal(QPointF(QCursor::pos()), ScreenCoordinates::primaryGeometry());
}

QtPopupPanelHost::PointerState QtPopupPanelHost::pointerState() const {
    PointerState state;
    state.location = pointerLocation();
    if (pressMonitor_) {
        state.leftButtonHeld = pressMonitor_->leftButtonHeld();
        state.secondsSinceLeftPress = pressMonitor_->secondsSinceLeftPress();
    } else {
        state.leftButtonHeld = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    }
    return state;
}

std::optional<QtPopupPanelHost::Rect> QtPopupPanelHost::popupFrame() const {
    if (!popupPanel_) return std::nullopt;
    return ScreenCoordinates::toGlobal(popupPanel_->geometry(), ScreenCoordinates::primaryGeometry());
}

void QtPopupPanelHost::placePopup(Rect frame, Point reference, bool anchored) {
    if (!popupPanel_) return;
    popupPanel_->setGeometry(ScreenCoordinates::toQt(frame, ScreenCoordinates::primaryGeometry()));
    if (popupWidgets_.placed) popupWidgets_.placed(*popupPanel_, reference, anchored);
}

bool QtPopupPanelHost::isPopupKey() const { return popupPanel_ && popupPanel_->isActiveWindow(); }

// A dialog the popup (or anything of ours) opened is modal: Qt names it the active modal widget
// from the moment it shows, before the window manager has given it the keyboard.
bool QtPopupPanelHost::hasDialogOverPopup() const {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != popupPanel_.get() && modal->isVisible();
}

void QtPopupPanelHost::makePopupKey() {
    if (!popupPanel_ || hasDialogOverPopup()) return;
    adoptActivationFromWindowManager(*popupPanel_);
    if (popupPanel_->isActiveWindow()) return;
    popupPanel_->raise();
    popupPanel_->activateWindow();
    askWindowManagerToActivate(*popupPanel_);
}

void QtPopupPanelHost::focusPopupSearchField(bool focus) {
    if (!popupPanel_) return;
    if (popupWidgets_.focusSearchField) {
        popupWidgets_.focusSearchField(*popupPanel_, focus);
    } else if (!saidNoSearchFocus_) {
        saidNoSearchFocus_ = true;
        logger_.notice("The popup's search field cannot be focused from the tray: the panel takes no such request");
    }
}

void QtPopupPanelHost::setPressMonitor(std::unique_ptr<X11PointerPressMonitor> monitor) {
    if (pressMonitor_) pressMonitor_->stop();
    pressMonitor_ = std::move(monitor);
    pressMonitorOpened_ = true;
}

void QtPopupPanelHost::installPopupDismissalMonitors(PopupDismissalEvents events) {
    removePopupDismissalMonitors();
    dismissalEvents_ = std::move(events);

    if (!pressMonitorOpened_) {
        pressMonitorOpened_ = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) pressMonitor_ = X11PointerPressMonitor::open();
    }
    if (pressMonitor_) {
        pressMonitor_->pressed = [this](int button) { onRawPress(button); };
        pressMonitor_->activeWindowChanged = [this](std::uint64_t window) { onActiveWindowChanged(window); };
        pressMonitor_->workspaceChanged = [this] {
            if (dismissalEvents_ && dismissalEvents_->workspaceChanged) dismissalEvents_->workspaceChanged();
        };
        pressMonitor_->start();
    } else if (!saidNoPressMonitor_) {
        saidNoPressMonitor_ = true;
        logger_.notice("Presses in other windows cannot be watched here: the popup goes away when it loses focus");
    }
    qApp->installEventFilter(this);
    // Only a resignation counts: the application must have been active since the popup
    // was shown. A deactivation of the previous showing, told late, is not one: Qt still
    // counts the application active when the popup shows again before it heard that the
    // last showing lost the keyboard, while the window manager already names another
    // program's window.
    const auto active = windowManagerActiveWindow();
    applicationWasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                            (!active || *active == 0 || isOwnWindow(*active));
    applicationStateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                          [this](Qt::ApplicationState state) { onApplicationStateChanged(state); });
}

void QtPopupPanelHost::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        applicationWasActive_ = true;
        return;
    }
    if (!applicationWasActive_) return;
    applicationWasActive_ = false;
    // Qt tells a window's loss of the keyboard a moment before another of ours takes it (a
    // dialog over the popup), and tells nothing when that moment is long on a busy computer;
    // the window manager says where the keyboard is. Where it names none, the press and
    // activation watch tells a move to another program.
    if (const auto active = windowManagerActiveWindow(); active && (isOwnWindow(*active) || (*active == 0 && pressMonitor_))) {
        logger_.debug("Qt saw the application lose the keyboard, but the window manager names {}; the popup stays",
                      {pub(*active == 0 ? "no window" : "a window of ours")});
        return;
    }
    logger_.debug("The application lost the keyboard while the popup showed");
    if (dismissalEvents_ && dismissalEvents_->applicationDeactivated) dismissalEvents_->applicationDeactivated();
}

void QtPopupPanelHost::removePopupDismissalMonitors() {
    if (!dismissalEvents_) return;
    dismissalEvents_.reset();
    if (pressMonitor_) {
        pressMonitor_->stop();
        pressMonitor_->pressed = nullptr;
        pressMonitor_->activeWindowChanged = nullptr;
        pressMonitor_->workspaceChanged = nullptr;
    }
    if (qApp) qApp->removeEventFilter(this);
    disconnect(applicationStateConnection_);
}

void QtPopupPanelHost::onRawPress(int button) {
    if (!dismissalEvents_ || !dismissalEvents_->outsidePress) return;
    const QPoint at = QCursor::pos();
    // A press on one of our own windows is judged by the application's own filter.
    if (QWidget* own = QApplication::topLevelAt(at); own != nullptr && own->isVisible()) return;
    dismissalEvents_->outsidePress(ScreenCoordinates::toGlobal(QPointF(at), ScreenCoordinates::primaryGeometry()),
                                   button == 1);
}

bool QtPopupPanelHost::isOwnWindow(std::uint64_t window) const {
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() != 0 && std::uint64_t(widget->internalWinId()) == window) return true;
    }
    return false;
}

void QtPopupPanelHost::onActiveWindowChanged(std::uint64_t window) {
    if (popupPanel_ && window == static_cast<std::uint64_t>(popupPanel_->winId())) {
        adoptActivationFromWindowManager(*popupPanel_);
    }
    if (!dismissalEvents_ || !dismissalEvents_->activeWindowChanged || isOwnWindow(window)) return;
    if (window != 0) logger_.debug("Another program's window became active while the popup showed");
    dismissalEvents_->activeWindowChanged();
}

bool QtPopupPanelHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !dismissalEvents_ || !dismissalEvents_->ownWindowPress) {
        return QObject::eventFilter(watched, event);
    }
    // Every press reaches the window object once before its widgets.
    const auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) return QObject::eventFilter(watched, event);

    PopupActivationPolicy::ClickedWindow clicked;
    QWidget* widget = topLevelWidgetOf(window);
    clicked.exists = widget != nullptr;
    if (widget != nullptr) {
        clicked.visible = widget->isVisible();
        const auto type = widget->windowType();
        clicked.isMenuLevel = type == Qt::Popup || type == Qt::ToolTip;
        clicked.isPopupCompanion = popupWidgets_.isCompanion && popupWidgets_.isCompanion(*widget);
        const QWidget* link = widget;
        while (link != nullptr && clicked.chainIsPopup.size() < PopupActivationPolicy::ownerChainLimit) {
            clicked.chainIsPopup.push_back(link == popupPanel_.get());
            link = link->parentWidget() ? link->parentWidget()->window() : nullptr;
        }
    }
    if (!PopupActivationPolicy::pressStaysWithPopup(isPopupVisible(), clicked)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        dismissalEvents_->ownWindowPress(
            ScreenCoordinates::toGlobal(press->globalPosition(), ScreenCoordinates::primaryGeometry()),
            press->button() == Qt::LeftButton);
    }
    // The press goes on to its window unchanged.
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
